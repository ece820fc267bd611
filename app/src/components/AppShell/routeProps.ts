// What each view is given, derived from the active tab and the metadata of the node it was opened from.
import type { TabOf } from '../../stores/useTabStore';
import { ddlTargetOf, knownPropertiesOf } from '../../features/explorer';
import type { FunctionViewProps, IndexViewProps, ObjectViewProps, TableDataViewProps, UserViewProps } from './views';

/** The tab types that show a relation's rows in the grid. */
export type GridTab = TabOf<'table' | 'view' | 'materializedView' | 'foreignTable'>;

export function tableViewProps(tab: GridTab): TableDataViewProps {
  return {
    schemaName: tab.metadata.schemaName,
    tableName: tab.metadata.tableName,
    serverId: tab.serverId,
    database: tab.database,
  };
}

export function functionViewProps(tab: TabOf<'function'>): FunctionViewProps {
  const m = tab.metadata;
  return {
    schemaName: m.schemaName,
    functionName: m.functionName,
    args: m.arguments,
    returnType: m.returnType,
    serverId: tab.serverId,
    database: tab.database,
  };
}

export function userViewProps(tab: TabOf<'user'>): UserViewProps {
  const m = tab.metadata;
  return { userName: m.userName, isSuperuser: m.isSuperuser, canLogin: m.canLogin, memberOf: m.memberOf };
}

export function indexViewProps(tab: TabOf<'index'>): IndexViewProps {
  const m = tab.metadata;
  return {
    schemaName: m.schemaName,
    tableName: m.tableName,
    indexName: m.indexName,
    columns: m.columns,
    isUnique: m.isUnique,
    isPrimary: m.isPrimary,
  };
}

/** The tab types that open the object view: a DDL tab, or an object's own tab. */
export type ObjectTab = TabOf<'sequence' | 'constraint' | 'trigger' | 'type' | 'extension' | 'ddl'>;

/** The object of a DDL tab or of an object's own tab, named by the node's metadata. */
export function objectViewProps(tab: ObjectTab): ObjectViewProps {
  return {
    object: ddlTargetOf(tab) ?? { kind: 'table', schemaName: '', name: tab.title },
    serverId: tab.serverId,
    database: tab.database,
    knownProperties: knownPropertiesOf(tab),
  };
}
