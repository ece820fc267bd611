import { createContext, useContext, type MouseEvent, type ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import type { TreeNode } from '../../features/explorer';

/** What a row shows about its node, read from the tree store by the row itself. */
export interface TreeNodeState {
  isExpanded: boolean;
  isSelected: boolean;
  isFocused: boolean;
  isLoading: boolean;
  error: string | null;
  children: TreeNode[];
  hasLoadedChildren: boolean;
}

export type Decoration = (node: TreeNode, state: TreeNodeState) => ReactNode;

/** Callbacks and decorations shared by every row of one tree. */
export interface TreeBehaviour {
  iconMap: Record<string, LucideIcon>;
  FallbackIcon: LucideIcon;
  onSelect: (node: TreeNode) => void;
  onExpand: (node: TreeNode) => void;
  onDoubleClick: (node: TreeNode) => void;
  onContextMenu: (event: MouseEvent, node: TreeNode) => void;
  loadChildren: (node: TreeNode) => Promise<void>;
  renderPrefix?: Decoration;
  renderBadge?: Decoration;
  renderMeta?: Decoration;
  /** Replaces the label, e.g. by an inline editor. */
  renderLabel?: Decoration;
  getNodeClassName?: (node: TreeNode, state: TreeNodeState) => string | undefined;
}

export const TreeBehaviourContext = createContext<TreeBehaviour | null>(null);

export function useTreeBehaviour(): TreeBehaviour {
  const behaviour = useContext(TreeBehaviourContext);
  if (behaviour === null) throw new Error('Tree rows must be rendered inside a TreeBehaviourContext');
  return behaviour;
}
