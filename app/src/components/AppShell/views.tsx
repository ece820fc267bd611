// The views the content area routes to, and the properties the router derives for them.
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
  serverId: string;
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

export { TableDataView } from '../TableDataView/TableDataView';
export { FunctionView } from '../FunctionView/FunctionView';
export { UserView } from '../UserView/UserView';
export { IndexView } from '../IndexView/IndexView';
export { ServerDashboard } from '../ServerDashboard/ServerDashboard';
export { QueryEditor } from '../QueryEditor/QueryEditor';
export { QueryResults } from '../QueryResults/QueryResults';
export { QueryHistoryPanel } from '../QueryHistoryPanel/QueryHistoryPanel';
