// The views the content area routes to. Each slot is a placeholder naming its view until the
// view exists; plug a view in by replacing its placeholder with an import of the component.
import { Center, Text } from '@mantine/core';
import type { ComponentType } from 'react';
import type { ExecuteQueryResponse, QueryResult } from '../../api';

export interface TableDataViewProps {
  schemaName: string;
  tableName: string;
  serverId: string;
}

export interface FunctionViewProps {
  schemaName: string;
  functionName: string;
  args: string;
  returnType: string;
}

export interface UserViewProps {
  userName: string;
  isSuperuser: boolean;
  canLogin: boolean;
  memberOf: string[];
}

export interface IndexViewProps {
  schemaName: string;
  tableName: string;
  indexName: string;
  columns: string[];
  isUnique: boolean;
  isPrimary: boolean;
}

export interface ServerDashboardProps {
  serverId: string;
}

export interface ConnectionInfo {
  host: string;
  port: number;
  database: string;
  username: string;
}

export interface QueryEditorProps {
  serverId?: string;
  queryId?: string;
  connectionInfo?: ConnectionInfo;
  onResult: (response: ExecuteQueryResponse) => void;
  onHistoryClick?: () => void;
  onSqlChange?: (setSql: (sql: string) => void) => void;
}

export interface QueryResultsProps {
  result: QueryResult;
  executionTimeMs?: number;
  executedAt?: number;
}

export interface QueryHistoryPanelProps {
  serverId?: string;
  onSelectQuery: (sql: string) => void;
  onClose: () => void;
}

function placeholder<P extends object>(viewName: string): ComponentType<P> {
  function Placeholder() {
    return (
      <Center h="100%">
        <Text c="dimmed">{viewName}</Text>
      </Center>
    );
  }
  Placeholder.displayName = `${viewName}Placeholder`;
  return Placeholder;
}

export const TableDataView = placeholder<TableDataViewProps>('TableDataView');
export const FunctionView = placeholder<FunctionViewProps>('FunctionView');
export const UserView = placeholder<UserViewProps>('UserView');
export const IndexView = placeholder<IndexViewProps>('IndexView');
export const ServerDashboard = placeholder<ServerDashboardProps>('ServerDashboard');
export { QueryEditor } from '../QueryEditor/QueryEditor';
export { QueryResults } from '../QueryResults/QueryResults';
export { QueryHistoryPanel } from '../QueryHistoryPanel/QueryHistoryPanel';
