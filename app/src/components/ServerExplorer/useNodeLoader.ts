import { useCallback } from 'react';
import type { TreeNode } from '../../features/explorer';
import { coreFailureText, failureReason, ownErrorText } from '../../lib/failureReason';
import { useActivityLog } from '../../stores/activityLogStore';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useTreeStore } from '../../stores/useTreeStore';
import { fetchChildren } from './fetchChildren';

const LOAD_FALLBACK = 'Failed to load';

/**
 * The text a failed load shows: an error object's message, else the fixed fallback. A database
 * that refuses the connection shows the server's own reason on its node.
 */
export function loadErrorText(failure: unknown, node?: TreeNode): string {
  const coreText = coreFailureText(failure);
  if (node?.type === 'database' && coreText !== undefined && coreText.trim() !== '') return coreText;
  return ownErrorText(failure) ?? LOAD_FALLBACK;
}

/**
 * Loads a node's children into the tree store, with its loading flag and error. A failed load keeps
 * the previously cached children, marks the node with the shown text and writes an error to the activity
 * log whose details are the core's own reason.
 */
export function useNodeLoader(): (node: TreeNode) => Promise<void> {
  const logError = useActivityLog().error;
  return useCallback(
    async (node: TreeNode) => {
      const tree = useTreeStore.getState();
      tree.setLoading(node.id, true);
      tree.setError(node.id, null);
      try {
        const saved = useSavedQueryStore.getState();
        const children = await fetchChildren(node, {
          queries: saved.getQueriesForInstance,
          maxQueries: saved.maxQueriesPerInstance,
        });
        tree.setChildren(node.id, children);
      } catch (failure) {
        const text = loadErrorText(failure, node);
        tree.setError(node.id, text);
        logError(`Failed to load ${node.type}: ${node.name}`, { details: failureReason(failure), category: 'tree' });
      } finally {
        tree.setLoading(node.id, false);
      }
    },
    [logError],
  );
}
