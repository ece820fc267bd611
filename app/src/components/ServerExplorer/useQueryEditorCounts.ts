import { useEffect } from 'react';
import { createQueryEditorNode, nodeIds } from '../../features/explorer';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useTreeStore } from '../../stores/useTreeStore';

/** Rebuilds a server's "Query Editor (n/max)" node in the loaded tree from its saved queries now. */
function refreshQueryEditorNode(serverId: string): void {
  const tree = useTreeStore.getState();
  const serverNodeId = nodeIds.server(serverId);
  if (!tree.hasLoadedChildren(serverNodeId)) return;
  const saved = useSavedQueryStore.getState();
  const fresh = createQueryEditorNode(serverId, saved.getQueriesForInstance(serverId).length, saved.maxQueriesPerInstance);
  const children = tree.getChildren(serverNodeId);
  const current = children.find((child) => child.id === fresh.id);
  if (!current || current.name === fresh.name) return;
  tree.setChildren(serverNodeId, children.map((child) => (child.id === fresh.id ? fresh : child)));
}

/** Keeps each query editor node's label and badge in step with created, renamed and deleted queries. */
export function useQueryEditorCounts(): void {
  useEffect(
    () =>
      useSavedQueryStore.subscribe((state, previous) => {
        if (state.queries === previous.queries) return;
        for (const serverId of new Set([...Object.keys(state.queries), ...Object.keys(previous.queries)])) {
          if (state.queries[serverId] !== previous.queries[serverId]) refreshQueryEditorNode(serverId);
        }
      }),
    [],
  );
}
