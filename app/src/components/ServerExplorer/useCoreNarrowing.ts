import { useEffect } from 'react';
import { narrowsInCore, type NodeOf, type TreeNode } from '../../features/explorer';
import { failureReason } from '../../lib/failureReason';
import { useActivityLog } from '../../stores/activityLogStore';
import { useTreeStore, type TreeState } from '../../stores/useTreeStore';
import { fetchNarrowedRelations } from './fetchChildren';

/** How long typing pauses before the core is asked, so that each key does not ask again. */
const ASK_AFTER_MS = 150;

/** The open long lists of the tree not yet narrowed by the core for the filter's text. */
function listsToNarrow(state: TreeState): NodeOf<'category'>[] {
  if (state.filter === '') return [];
  const open = Object.values(state.loadedChildren)
    .flat()
    .filter((node: TreeNode): node is NodeOf<'category'> => narrowsInCore(node) && state.expanded[node.id] === true);
  return open.filter((node) => state.coreNarrowed[node.id]?.text !== state.filter);
}

/**
 * While the filter box holds a text, each open list too long to narrow in the page is narrowed
 * by the core; until its answer comes, the loaded list is narrowed here. A failure leaves that
 * and is written to the activity log.
 */
export function useCoreNarrowing(): void {
  const logError = useActivityLog().error;
  const filter = useTreeStore((s) => s.filter);
  const expanded = useTreeStore((s) => s.expanded);
  const loaded = useTreeStore((s) => s.loadedChildren);
  useEffect(() => {
    if (filter === '') return undefined;
    const timer = setTimeout(() => {
      for (const category of listsToNarrow(useTreeStore.getState())) {
        fetchNarrowedRelations(category, filter).then(
          (children) => useTreeStore.getState().setCoreNarrowed(category.id, { text: filter, children }),
          (failure: unknown) =>
            logError(`Failed to filter ${category.name}`, { details: failureReason(failure), category: 'tree' }),
        );
      }
    }, ASK_AFTER_MS);
    return () => clearTimeout(timer);
  }, [filter, expanded, loaded, logError]);
}
