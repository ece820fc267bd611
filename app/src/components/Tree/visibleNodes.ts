import type { TreeNode } from '../../features/explorer';

export interface VisibilityAccessors {
  isExpanded: (id: string) => boolean;
  getChildren: (id: string) => TreeNode[];
}

/** The rows the tree shows, top to bottom: each root, followed by the cached children of expanded nodes. */
export function visibleNodes(roots: TreeNode[], state: VisibilityAccessors): TreeNode[] {
  const out: TreeNode[] = [];
  const walk = (nodes: TreeNode[]) => {
    for (const node of nodes) {
      out.push(node);
      if (node.hasChildren && state.isExpanded(node.id)) walk(state.getChildren(node.id));
    }
  };
  walk(roots);
  return out;
}
