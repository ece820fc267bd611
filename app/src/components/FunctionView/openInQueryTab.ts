// A function's definition taken into a new query tab, where it can be changed and run.
import { nodeIds } from '../../features/explorer';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useTabStore } from '../../stores/useTabStore';
import { useTreeStore } from '../../stores/useTreeStore';
import { savedQueryNodes } from '../ServerExplorer/fetchChildren';

/**
 * Creates a query of the server holding `text`, lists it under the query editor and opens its tab.
 * Returns why it could not when the server already has its most queries, else null.
 */
export function openInQueryTab(serverId: string, text: string): string | null {
  const saved = useSavedQueryStore.getState();
  const query = saved.createQuery(serverId);
  if (query === null) {
    return `This server already has ${saved.maxQueriesPerInstance} queries: delete one to open another`;
  }
  saved.updateQueryText(serverId, query.id, text);
  const queries = useSavedQueryStore.getState().getQueriesForInstance(serverId);
  useTreeStore.getState().setChildren(nodeIds.queryEditor(serverId), savedQueryNodes(serverId, queries, query.id));
  const withText = { ...query, text };
  useTabStore.getState().openTab(savedQueryNodes(serverId, [withText], null)[0]);
  return null;
}
