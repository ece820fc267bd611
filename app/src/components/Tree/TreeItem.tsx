import { memo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { TreeNode } from '../../features/explorer';
import { useTreeStore, type TreeState } from '../../stores/useTreeStore';
import { TreeNodeRow } from './TreeNodeRow';
import type { TreeNodeState } from './treeBehaviour';

const NO_CHILDREN: TreeNode[] = [];

function selectNodeState(id: string) {
  return (s: TreeState): TreeNodeState => ({
    isExpanded: s.expanded[id] === true,
    isSelected: s.selectedId === id,
    isFocused: s.focusedId === id,
    isLoading: s.loading[id] === true,
    error: s.errors[id] ?? null,
    children: (s.shownChildren ?? s.loadedChildren)[id] ?? NO_CHILDREN,
    hasLoadedChildren: Object.hasOwn(s.loadedChildren, id),
  });
}

/**
 * A tree row bound to its own entries of the tree store: a change to another node's state does not
 * redraw it.
 */
export const TreeItem = memo(function BoundTreeRow({ node, level }: { node: TreeNode; level: number }) {
  const state = useTreeStore(useShallow(selectNodeState(node.id)));
  return <TreeNodeRow node={node} level={level} state={state} NodeComponent={TreeItem} />;
});
