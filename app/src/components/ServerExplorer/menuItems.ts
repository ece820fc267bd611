import { createDdlNode, type TreeNode } from '../../features/explorer';
import { generateInsert, generateSelect } from '../../lib/sqlGen';
import type { ContextMenuItem } from '../Tree/ContextMenu';

/** The explorer's operations that menu items trigger. */
export interface ExplorerActions {
  editServer: (serverId: string) => void;
  /** Connects with the stored password, else opens the dialog. */
  connect: (serverId: string) => void;
  disconnect: (serverId: string) => void;
  removeServer: (node: TreeNode) => void;
  createQuery: (serverId: string) => void;
  refresh: (node: TreeNode) => void;
  openTab: (node: TreeNode) => void;
  openDashboard: (node: TreeNode) => void;
  openActivity: (serverId: string) => void;
  copyText: (text: string) => void;
  renameQuery: (node: TreeNode) => void;
  deleteQuery: (node: TreeNode) => void;
}

/** What the menu needs to know about the node's server when it opens. */
export interface MenuContext {
  isConnected: boolean;
  canCreateQuery: boolean;
  maxQueries: number;
}

/** The context-menu items of a node; a column (or any node without actions) gets none. */
export function buildMenuItems(node: TreeNode, context: MenuContext, actions: ExplorerActions): ContextMenuItem[] {
  const serverId = node.metadata.serverId;
  const refresh: ContextMenuItem = { id: 'refresh', label: 'Refresh', onClick: () => actions.refresh(node) };
  const open = (id: string, label: string): ContextMenuItem => ({ id, label, onClick: () => actions.openTab(node) });
  const ddlNode = createDdlNode(node);
  const viewDdl: ContextMenuItem[] =
    ddlNode === undefined ? [] : [{ id: 'view-ddl', label: 'View DDL', onClick: () => actions.openTab(ddlNode) }];
  const createQuery = (id: string, label: string): ContextMenuItem => ({
    id,
    label: context.canCreateQuery ? label : `${label} (max ${context.maxQueries})`,
    disabled: !context.canCreateQuery,
    onClick: () => actions.createQuery(serverId),
  });

  switch (node.type) {
    case 'server': {
      const whenConnected: ContextMenuItem[] = [
        { id: 'disconnect', label: 'Disconnect', onClick: () => actions.disconnect(serverId) },
        createQuery('new-query', 'New Query'),
        refresh,
        { id: 'dashboard', label: 'Dashboard', onClick: () => actions.openDashboard(node) },
        { id: 'activity', label: 'Activity', onClick: () => actions.openActivity(serverId) },
      ];
      const whenDisconnected: ContextMenuItem[] = [
        { id: 'connect', label: 'Connect', onClick: () => actions.connect(serverId) },
      ];
      return [
        ...(context.isConnected ? whenConnected : whenDisconnected),
        { id: 'edit', label: 'Edit Server', onClick: () => actions.editServer(serverId) },
        { id: 'remove', label: 'Remove Server', danger: true, onClick: () => actions.removeServer(node) },
      ];
    }
    case 'schema':
    case 'category':
      return [refresh];
    case 'database':
      return node.hasChildren ? [refresh] : [];
    case 'table': {
      const { schemaName, tableName } = node.metadata;
      return [
        open('view-data', 'View Data'),
        open('view-structure', 'View Structure'),
        ...viewDdl,
        {
          id: 'generate-select',
          label: 'Generate SELECT',
          onClick: () => actions.copyText(generateSelect(schemaName, tableName)),
        },
        {
          id: 'generate-insert',
          label: 'Generate INSERT',
          onClick: () => actions.copyText(generateInsert(schemaName, tableName)),
        },
      ];
    }
    case 'function':
      return [open('view-definition', 'View Definition'), open('execute', 'Execute')];
    case 'index':
      return [open('view-definition', 'View Definition'), ...viewDdl];
    case 'view':
    case 'materializedView':
    case 'foreignTable':
      return [open('view-data', 'View Data'), ...viewDdl, refresh];
    case 'sequence':
    case 'constraint':
    case 'trigger':
    case 'type':
    case 'extension':
      return [open('view-definition', 'View Definition')];
    case 'user':
      return [open('view-details', 'View Details')];
    case 'query':
      return [
        open('open', 'Open'),
        { id: 'rename', label: 'Rename', onClick: () => actions.renameQuery(node) },
        { id: 'delete', label: 'Delete', danger: true, onClick: () => actions.deleteQuery(node) },
      ];
    case 'queryEditor':
      return [createQuery('create-query', 'Create Query'), refresh];
    default:
      return [];
  }
}
