import { useCallback, useEffect, useMemo, useState, type MouseEvent } from 'react';
import { Folder } from 'lucide-react';
import { createServerNode, type TreeNode } from '../../features/explorer';
import { connectFromTree } from '../../lib/connect/connectServer';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useServerStore, type ConnectionState } from '../../stores/useServerStore';
import { useTabStore } from '../../stores/useTabStore';
import { useTreeStore } from '../../stores/useTreeStore';
import { ContextMenu, type ContextMenuItem } from '../Tree/ContextMenu';
import { NODE_PICTOGRAMS } from '../Tree/nodeIcons';
import { TreeBehaviourContext, type TreeBehaviour } from '../Tree/treeBehaviour';
import { TreeItem } from '../Tree/TreeItem';
import { TreePanel } from '../Tree/TreePanel';
import { expandNode, useTreeKeyboard } from '../Tree/useTreeKeyboard';
import { TreeFilter } from './TreeFilter';
import { useCoreNarrowing } from './useCoreNarrowing';
import { useDatabaseRelease } from './useDatabaseRelease';
import { useQueryEditorCounts } from './useQueryEditorCounts';
import { renderBadge, renderMeta, renderPrefix } from './decorations';
import { buildMenuItems } from './menuItems';
import { RenameInput } from './rename';
import { useExplorerActions } from './useExplorerActions';
import { useNodeLoader } from './useNodeLoader';

export interface ServerExplorerProps {
  onAddServer: () => void;
  onEditServer: (serverId: string) => void;
}

const OPENS_TAB = new Set<TreeNode['type']>([
  'table',
  'view',
  'materializedView',
  'foreignTable',
  'sequence',
  'function',
  'user',
  'index',
  'constraint',
  'trigger',
  'type',
  'extension',
  'query',
]);

interface OpenMenu {
  x: number;
  y: number;
  items: ContextMenuItem[];
}

/** The left column: registered servers and, below each connected one, its catalog, loaded lazily. */
export function ServerExplorer({ onAddServer, onEditServer }: ServerExplorerProps) {
  const servers = useServerStore((s) => s.servers);
  const connectionStates = useServerStore((s) => s.connectionStates);
  const roots = useMemo(
    () => servers.map((server) => createServerNode(server.id, server, connectionStates[server.id]?.status === 'connected')),
    [servers, connectionStates],
  );

  useClearTreeOnDisconnect();
  useQueryEditorCounts();
  useDatabaseRelease();
  useCoreNarrowing();

  const loadChildren = useNodeLoader();
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const startRename = useCallback((node: TreeNode) => setRenamingId(node.id), []);
  const actions = useExplorerActions({ onEditServer, loadChildren, startRename });

  const onSelect = useCallback(
    (node: TreeNode) => {
      const tree = useTreeStore.getState();
      tree.setSelected(node.id);
      tree.setFocused(node.id);
      if (!node.hasChildren) return;
      // While its children load (an expand or a Refresh), a click opens the node and no more: a
      // second click of a double click neither loads them again nor closes it, and a click during
      // a Refresh is not lost.
      if (tree.isLoading(node.id)) openNode(node);
      else if (tree.isExpanded(node.id)) tree.toggleExpanded(node.id);
      else void expandNode(node, tree.hasLoadedChildren(node.id), { loadChildren, onExpand: openNode });
    },
    [loadChildren],
  );

  const onDoubleClick = useCallback(
    (node: TreeNode) => {
      if (OPENS_TAB.has(node.type)) useTabStore.getState().openTab(node);
      else if (node.type === 'server' && !node.metadata.isConnected) void connectFromTree(node.metadata.serverId, onEditServer);
    },
    [onEditServer],
  );

  const onContextMenu = useCallback(
    (event: MouseEvent, node: TreeNode) => {
      const serverId = node.metadata.serverId;
      const saved = useSavedQueryStore.getState();
      const items = buildMenuItems(
        node,
        {
          isConnected: useServerStore.getState().connectionStates[serverId]?.status === 'connected',
          canCreateQuery: saved.canCreateQuery(serverId),
          maxQueries: saved.maxQueriesPerInstance,
        },
        actions,
      );
      setMenu({ x: event.clientX, y: event.clientY, items });
    },
    [actions],
  );

  const behaviour = useMemo<TreeBehaviour>(
    () => ({
      iconMap: NODE_PICTOGRAMS,
      FallbackIcon: Folder,
      onSelect,
      onExpand,
      onDoubleClick,
      onContextMenu,
      loadChildren,
      renderPrefix,
      renderBadge,
      renderMeta,
      renderLabel: (node) =>
        node.id === renamingId ? <RenameInput node={node} onDone={() => setRenamingId(null)} /> : undefined,
    }),
    [onSelect, onDoubleClick, onContextMenu, loadChildren, renamingId],
  );

  const containerRef = useTreeKeyboard({
    nodes: roots,
    stateAccessors: shownTree(),
    onSelect,
    onExpand,
    onDoubleClick,
    loadChildren,
    setFocused: (id) => useTreeStore.getState().setFocused(id),
  });

  const closeMenu = useCallback(() => setMenu(null), []);

  return (
    <TreePanel
      title="Database"
      isEmpty={roots.length === 0}
      emptyMessage="No servers configured"
      emptyActionLabel="Add your first server"
      onAdd={onAddServer}
      addTitle="Add Server"
      containerRef={containerRef}
      toolbar={<TreeFilter />}
      contextMenu={menu && <ContextMenu key={`${menu.x},${menu.y}`} {...menu} onClose={closeMenu} />}
    >
      <TreeBehaviourContext.Provider value={behaviour}>
        {roots.map((node) => (
          <TreeItem key={node.id} node={node} level={0} />
        ))}
      </TreeBehaviourContext.Provider>
    </TreePanel>
  );
}

/** The tree store as the keyboard walks it: the children shown, narrowed by the filter. */
function shownTree() {
  const tree = useTreeStore.getState();
  return { ...tree, getChildren: tree.getShownChildren };
}

function onExpand(node: TreeNode): void {
  useTreeStore.getState().toggleExpanded(node.id);
}

/** Opens a node unless it is open already. */
function openNode(node: TreeNode): void {
  const tree = useTreeStore.getState();
  if (!tree.isExpanded(node.id)) tree.toggleExpanded(node.id);
}

function isDisconnected(state: ConnectionState | undefined): boolean {
  return (state?.status ?? 'disconnected') === 'disconnected';
}

function startsConnecting(before: ConnectionState | undefined, after: ConnectionState | undefined): boolean {
  return after?.status === 'connecting' && before?.status !== 'connecting';
}

/**
 * Drops a server's cached tree data whenever its status becomes "disconnected", and when a
 * connect starts for it: the server may have been edited to another host or database since.
 */
function useClearTreeOnDisconnect(): void {
  useEffect(
    () =>
      useServerStore.subscribe((state, previous) => {
        if (state.connectionStates === previous.connectionStates) return;
        const serverIds = new Set([...Object.keys(previous.connectionStates), ...Object.keys(state.connectionStates)]);
        for (const serverId of serverIds) {
          const before = previous.connectionStates[serverId];
          const after = state.connectionStates[serverId];
          if ((!isDisconnected(before) && isDisconnected(after)) || startsConnecting(before, after)) {
            useTreeStore.getState().clearServerData(serverId);
          }
        }
      }),
    [],
  );
}
