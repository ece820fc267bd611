// The views the content area routes to. Each view declares its own properties; the router and
// the query pane take them from here.
import { lazy } from 'react';

export type { TableDataViewProps } from '../TableDataView/TableDataView';
export type { FunctionViewProps } from '../FunctionView/FunctionView';
export type { UserViewProps } from '../UserView/UserView';
export type { IndexViewProps } from '../IndexView/IndexView';
export type { ObjectViewProps } from '../ObjectView/ObjectView';
export type { ServerDashboardProps } from '../ServerDashboard/ServerDashboard';
export type { ActivityViewProps } from '../ActivityView/ActivityView';
export type { QueryEditorProps } from '../QueryEditor/QueryEditor';
export type { ConnectionInfo } from '../QueryEditor/runQuery';
export type { QueryResultsProps } from '../QueryResults/QueryResults';
export type { QueryHistoryPanelProps } from '../QueryHistoryPanel/QueryHistoryPanel';

export { TableDataView } from '../TableDataView/TableDataView';
export { FunctionView } from '../FunctionView/FunctionView';
export { UserView } from '../UserView/UserView';
export { IndexView } from '../IndexView/IndexView';
export { ObjectView } from '../ObjectView/ObjectView';
export { ServerDashboard } from '../ServerDashboard/ServerDashboard';
export { QueryEditor } from '../QueryEditor/QueryEditor';
export { QueryResults } from '../QueryResults/QueryResults';
export { QueryHistoryPanel } from '../QueryHistoryPanel/QueryHistoryPanel';
export { PlanView } from '../PlanView/PlanView';
export { ScriptResults, StatementNotices } from '../ScriptResults/ScriptResults';

// The Activity view is opened now and then, for one server at a time: it loads when first shown.
export const ActivityView = lazy(() => import('../ActivityView/ActivityView'));
