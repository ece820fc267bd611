// What each view is given, derived from the active tab.
import type { WorkspaceTab } from '../../stores/useTabStore';
import type { DdlKind } from '../../api';
import type { FunctionViewProps, IndexViewProps, ObjectViewProps, TableDataViewProps, UserViewProps } from './views';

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

/** The object of a DDL tab or of an object's own tab, named by the node's metadata. */
export function objectViewProps(tab: WorkspaceTab): ObjectViewProps {
  const m = tab.metadata;
  const kind: DdlKind = m?.ddlKind ?? 'table';
  const name = m?.objectName ?? m?.indexName ?? m?.functionName ?? m?.tableName ?? tab.title;
  const onTable = kind === 'constraint' || kind === 'trigger';
  const knownProperties = [
    ...(m?.objectKind !== undefined && m.objectKind !== kind ? [{ name: 'Kind', value: m.objectKind }] : []),
    ...(m?.detail !== undefined && kind !== 'extension' ? [{ name: 'Definition', value: m.detail }] : []),
    ...(m?.comment !== undefined ? [{ name: 'Comment', value: m.comment }] : []),
  ];
  return {
    object: {
      kind,
      schemaName: m?.schemaName ?? '',
      name,
      ...(onTable && m?.tableName !== undefined ? { tableName: m.tableName } : {}),
      ...(kind === 'function' ? { arguments: m?.arguments ?? '' } : {}),
    },
    serverId: tab.serverId,
    database: tab.database,
    knownProperties,
  };
}
