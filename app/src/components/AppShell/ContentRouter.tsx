import { Center, Text } from '@mantine/core';
import { Suspense } from 'react';
import type { WorkspaceTab } from '../../stores/useTabStore';
import { QueryPane, type QueryPaneProps } from './QueryPane';
import { functionViewProps, indexViewProps, objectViewProps, tableViewProps, userViewProps } from './routeProps';
import { ActivityView, FunctionView, IndexView, ObjectView, ServerDashboard, TableDataView, UserView } from './views';

export interface ContentRouterProps extends Omit<QueryPaneProps, 'tab'> {
  tab: WorkspaceTab | null;
}

/** Shows the view that belongs to the active tab's type. */
export function ContentRouter({ tab, ...queryPane }: ContentRouterProps) {
  if (!tab) {
    return (
      <Center h="100%">
        <Text c="dimmed">Select an item from the tree to view details</Text>
      </Center>
    );
  }
  switch (tab.type) {
    case 'table':
    case 'view':
    case 'materializedView':
    case 'foreignTable':
      return <TableDataView key={tab.id} {...tableViewProps(tab)} />;
    case 'sequence':
    case 'constraint':
    case 'trigger':
    case 'type':
    case 'extension':
    case 'ddl':
      return <ObjectView key={tab.id} {...objectViewProps(tab)} />;
    case 'query':
      return <QueryPane key={tab.id} tab={tab} {...queryPane} />;
    case 'function':
      return <FunctionView key={tab.id} {...functionViewProps(tab)} />;
    case 'user':
      return <UserView key={tab.id} {...userViewProps(tab)} />;
    case 'index':
      return <IndexView key={tab.id} {...indexViewProps(tab)} />;
    case 'activity':
      return (
        <Suspense fallback={null}>
          <ActivityView key={tab.id} serverId={tab.serverId} tabId={tab.id} />
        </Suspense>
      );
    default:
      return <ServerDashboard key={tab.id} serverId={tab.serverId} />;
  }
}
