import { useMemo } from 'react';
import { Text } from '@mantine/core';
import { modals } from '@mantine/modals';
import { credentialVault, dbDisconnect, passwordServiceKey } from '../../api';
import { nodeIds, type TreeNode } from '../../features/explorer';
import { connectFromTree } from '../../lib/connect/connectServer';
import { disconnectQuestion, tabsWithOpenWork } from '../../stores/tabSessions';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useServerStore } from '../../stores/useServerStore';
import { useTabRunStore } from '../../stores/useTabRunStore';
import { useTabStore, type WorkspaceTab } from '../../stores/useTabStore';
import { useTreeStore } from '../../stores/useTreeStore';
import { openActivityTab } from '../ActivityView/openActivityTab';
import { savedQueryNodes } from './fetchChildren';
import type { ExplorerActions } from './menuItems';

interface ActionDeps {
  onEditServer: (serverId: string) => void;
  loadChildren: (node: TreeNode) => Promise<void>;
  startRename: (node: TreeNode) => void;
}

/** Copies text to the clipboard without waiting; a failure is not reported. */
function copyText(text: string): void {
  void navigator.clipboard?.writeText(text).catch(() => undefined);
}

function isConnected(serverId: string): boolean {
  return useServerStore.getState().connectionStates[serverId]?.status === 'connected';
}

/** The query tabs of a server whose sessions hold a transaction or a running statement. */
function busyQueryTabs(serverId: string): Promise<WorkspaceTab[]> {
  return tabsWithOpenWork(useTabStore.getState().tabs.filter((tab) => tab.serverId === serverId));
}

/** The server's tabs stay open; their sessions went with the connection, and so do their transactions. */
function forgetSessions(serverId: string): void {
  const runs = useTabRunStore.getState();
  for (const tab of useTabStore.getState().tabs) {
    if (tab.serverId === serverId && runs.runs[tab.id]?.transactionStatus) runs.setTransactionStatus(tab.id, null);
  }
}

/** Disconnects, after asking when that would roll back work open in the server's query tabs. */
async function disconnect(serverId: string): Promise<void> {
  const busy = await busyQueryTabs(serverId);
  if (busy.length > 0 && !window.confirm(disconnectQuestion(serverId, busy.length))) return;
  try {
    await dbDisconnect(serverId);
  } catch (failure) {
    console.error('Failed to disconnect:', failure);
    return;
  }
  useServerStore.getState().updateConnectionStatus(serverId, 'disconnected');
  useTreeStore.getState().clearServerData(serverId);
  forgetSessions(serverId);
}

/** Creates a saved query, lists it (flagged dirty) under the query editor and opens its tab. */
function createQuery(serverId: string): void {
  const saved = useSavedQueryStore.getState();
  if (!saved.canCreateQuery(serverId)) return;
  const query = saved.createQuery(serverId);
  if (query === null) return;
  const queries = useSavedQueryStore.getState().getQueriesForInstance(serverId);
  const nodes = savedQueryNodes(serverId, queries, query.id);
  useTreeStore.getState().setChildren(nodeIds.queryEditor(serverId), nodes);
  const opened = savedQueryNodes(serverId, [query], null)[0];
  useTabStore.getState().openTab(opened);
}

async function confirmRemoveServer(node: TreeNode): Promise<void> {
  const serverId = node.metadata.serverId;
  const connected = isConnected(serverId);
  const busy = connected ? (await busyQueryTabs(serverId)).length : 0;
  modals.openConfirmModal({
    title: `Remove "${node.name}"?`,
    children: (
      <Text size="sm">
        {connected ? 'This will disconnect and remove the server configuration.' : 'This will remove the server configuration.'}
        {busy > 0 && ` ${busy} tab(s) have an open transaction, which will be rolled back.`}
      </Text>
    ),
    labels: { confirm: 'Remove', cancel: 'Cancel' },
    confirmProps: { color: 'red' },
    onConfirm: async () => {
      if (connected) await dbDisconnect(serverId).catch(() => undefined);
      useTabStore.getState().closeTabsForInstance(serverId);
      const storedPassword = useServerStore.getState().getServerById(serverId)?.hasStoredCredential === true;
      useServerStore.getState().removeServer(serverId);
      // Its password goes with it; a keyring that cannot be reached is only logged.
      if (storedPassword) {
        await credentialVault
          .delete(passwordServiceKey(serverId))
          .catch((failure: unknown) => console.error('Failed to delete the stored password:', failure));
      }
    },
  });
}

function confirmDeleteQuery(node: TreeNode): void {
  if (node.type !== 'query') return;
  const { serverId, queryId } = node.metadata;
  modals.openConfirmModal({
    title: `Delete "${node.name}"?`,
    children: <Text size="sm">This will permanently delete this query.</Text>,
    labels: { confirm: 'Delete', cancel: 'Cancel' },
    confirmProps: { color: 'red' },
    onConfirm: () => {
      useSavedQueryStore.getState().deleteQuery(serverId, queryId);
      const remaining = useSavedQueryStore.getState().getQueriesForInstance(serverId);
      useTreeStore.getState().setChildren(nodeIds.queryEditor(serverId), savedQueryNodes(serverId, remaining, null));
    },
  });
}

/** A tab for the server's dashboard; the shell shows the dashboard for a tab of a server node. */
function openDashboard(serverNode: TreeNode): void {
  useTabStore.getState().openTab({ ...serverNode, name: `Dashboard: ${serverNode.name}` });
}

export function useExplorerActions({ onEditServer, loadChildren, startRename }: ActionDeps): ExplorerActions {
  return useMemo(
    () => ({
      editServer: onEditServer,
      connect: (serverId) => void connectFromTree(serverId, onEditServer),
      disconnect: (serverId) => void disconnect(serverId),
      removeServer: (node) => void confirmRemoveServer(node),
      createQuery,
      refresh: (node) => void loadChildren(node),
      openTab: (node) => useTabStore.getState().openTab(node),
      openDashboard,
      openActivity: openActivityTab,
      copyText,
      renameQuery: startRename,
      deleteQuery: confirmDeleteQuery,
    }),
    [onEditServer, loadChildren, startRename],
  );
}
