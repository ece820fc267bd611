// What each view is given, derived from the active tab.
import type { WorkspaceTab } from '../../stores/useTabStore';
import type { FunctionViewProps, IndexViewProps, TableDataViewProps, UserViewProps } from './views';

/**
 * Schema and table come from the tab's metadata, so names holding ":" survive; a tab without
 * them falls back to the third and fourth components of its node id.
 */
export function tableViewProps(tab: WorkspaceTab): TableDataViewProps {
  const parts = tab.nodeId.split(':');
  return {
    schemaName: tab.metadata?.schemaName ?? parts[2] ?? '',
    tableName: tab.metadata?.tableName ?? parts[3] ?? '',
    serverId: tab.serverId,
    database: tab.database,
  };
}

export function functionViewProps(tab: WorkspaceTab): FunctionViewProps {
  const m = tab.metadata;
  return {
    schemaName: m?.schemaName ?? '',
    functionName: m?.functionName ?? tab.title,
    args: m?.arguments ?? '',
    returnType: m?.returnType ?? 'unknown',
    serverId: tab.serverId,
    database: tab.database,
  };
}

export function userViewProps(tab: WorkspaceTab): UserViewProps {
  const m = tab.metadata;
  return {
    userName: m?.userName ?? tab.title,
    isSuperuser: m?.isSuperuser ?? false,
    canLogin: m?.canLogin ?? true,
    memberOf: m?.memberOf ?? [],
  };
}

export function indexViewProps(tab: WorkspaceTab): IndexViewProps {
  const m = tab.metadata;
  return {
    schemaName: m?.schemaName ?? '',
    tableName: m?.tableName ?? '',
    indexName: m?.indexName ?? tab.title,
    columns: m?.columns ?? [],
    isUnique: m?.isUnique ?? false,
    isPrimary: m?.isPrimary ?? false,
  };
}
