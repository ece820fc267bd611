import { useEffect, useRef, type ComponentType, type MouseEvent, type RefObject } from 'react';
import { Loader, Tooltip } from '@mantine/core';
import { ChevronDown, ChevronRight, CircleAlert } from 'lucide-react';
import type { TreeNode } from '../../features/explorer';
import { ChildRows } from './ChildRows';
import { pictogramFor } from './nodeIcons';
import { expandNode } from './useTreeKeyboard';
import { useTreeBehaviour, type TreeNodeState } from './treeBehaviour';
import classes from './Tree.module.css';

export interface TreeNodeRowProps {
  node: TreeNode;
  level: number;
  state: TreeNodeState;
  /** Renders each child row. */
  NodeComponent: ComponentType<{ node: TreeNode; level: number }>;
}

const INDENT_PX = 16;
const BASE_PADDING_PX = 4;

/** One node of a tree: arrow, decorations, pictogram and label, then its children when expanded. */
export function TreeNodeRow({ node, level, state, NodeComponent }: TreeNodeRowProps) {
  const behaviour = useTreeBehaviour();
  const rowRef = useRef<HTMLDivElement>(null);
  useFollowFocusMark(rowRef, state.isFocused);

  const Icon = pictogramFor(node, behaviour.FallbackIcon, behaviour.iconMap);
  const className = [
    classes.row,
    state.isSelected ? classes.selected : '',
    state.isFocused ? classes.focused : '',
    behaviour.getNodeClassName?.(node, state) ?? '',
  ].join(' ');

  const onArrowClick = async (event: MouseEvent) => {
    event.stopPropagation();
    if (!node.hasChildren) return;
    if (state.isExpanded) behaviour.onExpand(node);
    else await expandNode(node, state.hasLoadedChildren, behaviour);
  };

  // The second click of a double click opens the node: its click count comes from the system,
  // so this holds even when the row was redrawn between the clicks (which loses "dblclick").
  // The count goes on past 2 when clicks follow each other closely (a double click on the row
  // just below the one opened before): any later click of the run opens too, once more being
  // harmless. The "dblclick" that may follow is then ignored, so the node opens once.
  const openedByClick = useRef(false);
  const onClick = (event: MouseEvent) => {
    openedByClick.current = event.detail >= 2;
    behaviour.onSelect(node);
    if (openedByClick.current) behaviour.onDoubleClick(node);
  };
  const onDoubleClick = () => {
    if (!openedByClick.current) behaviour.onDoubleClick(node);
    openedByClick.current = false;
  };

  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    behaviour.onContextMenu(event, node);
  };

  return (
    <>
      <div
        ref={rowRef}
        role="treeitem"
        aria-expanded={node.hasChildren ? state.isExpanded : undefined}
        aria-selected={state.isSelected}
        aria-level={level + 1}
        data-node-id={node.id}
        tabIndex={-1}
        className={className}
        style={{ paddingLeft: level * INDENT_PX + BASE_PADDING_PX }}
        onClick={onClick}
        onDoubleClick={onDoubleClick}
        onContextMenu={onContextMenu}
      >
        <span className={classes.arrow} onClick={onArrowClick} aria-hidden>
          <Arrow hasChildren={node.hasChildren} isLoading={state.isLoading} isExpanded={state.isExpanded} />
        </span>
        {behaviour.renderPrefix?.(node, state)}
        <span className={classes.icon}>
          <Icon size={14} />
        </span>
        {behaviour.renderLabel?.(node, state) ?? (
          <span className={classes.label} title={node.name}>
            {node.name}
          </span>
        )}
        {behaviour.renderBadge?.(node, state)}
        {behaviour.renderMeta?.(node, state)}
        {state.error !== null && (
          <Tooltip label={state.error} withinPortal>
            <CircleAlert size={12} className={classes.errorIcon} aria-label={state.error} role="img" />
          </Tooltip>
        )}
      </div>
      {state.isExpanded && node.hasChildren && (
        <ChildRows nodes={state.children} level={level + 1} NodeComponent={NodeComponent} />
      )}
    </>
  );
}

function Arrow({ hasChildren, isLoading, isExpanded }: { hasChildren: boolean; isLoading: boolean; isExpanded: boolean }) {
  if (isLoading) return <Loader size={10} />;
  if (!hasChildren) return null;
  return isExpanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />;
}

/** The row with the focus mark takes the browser's focus while the tree has it, and scrolls into view. */
function useFollowFocusMark(rowRef: RefObject<HTMLDivElement | null>, isFocused: boolean) {
  useEffect(() => {
    const row = rowRef.current;
    if (!isFocused || row === null) return;
    const tree = row.closest('[role="tree"]');
    if (tree !== null && tree.contains(document.activeElement) && document.activeElement !== row) {
      row.focus({ preventScroll: true });
    }
    row.scrollIntoView?.({ block: 'nearest' });
  }, [rowRef, isFocused]);
}
