import { useEffect, useLayoutEffect, useRef, useState, type ComponentType } from 'react';
import { Virtuoso, type VirtuosoHandle } from 'react-virtuoso';
import type { TreeNode } from '../../features/explorer';
import { useTreeStore } from '../../stores/useTreeStore';
import classes from './Tree.module.css';

/** Above this many children a node draws only the rows in view (a 2,000-table schema opens at once). */
export const DRAW_ALL_UP_TO = 200;

export interface ChildRowsProps {
  nodes: TreeNode[];
  level: number;
  NodeComponent: ComponentType<{ node: TreeNode; level: number }>;
}

/** The children of an open node: every row, or for a long list only those the tree's scroll shows. */
export function ChildRows({ nodes, level, NodeComponent }: ChildRowsProps) {
  if (nodes.length <= DRAW_ALL_UP_TO) {
    return (
      <div role="group">
        {nodes.map((child) => (
          <NodeComponent key={child.id} node={child} level={level} />
        ))}
      </div>
    );
  }
  return <VirtualChildRows nodes={nodes} level={level} NodeComponent={NodeComponent} />;
}

/**
 * A long list of children, drawn in the tree's own scrolling area: only the rows in view exist, and a
 * row the keyboard focuses is scrolled into view (it may not be drawn yet to do so itself).
 */
function VirtualChildRows({ nodes, level, NodeComponent }: ChildRowsProps) {
  const groupRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<VirtuosoHandle>(null);
  const [scrollParent, setScrollParent] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => {
    setScrollParent(groupRef.current?.closest<HTMLElement>('[role="tree"]') ?? null);
  }, []);

  const focusedIndex = useTreeStore((s) => (s.focusedId === null ? -1 : nodes.findIndex((n) => n.id === s.focusedId)));
  useEffect(() => {
    if (focusedIndex >= 0) listRef.current?.scrollIntoView({ index: focusedIndex, behavior: 'auto' });
  }, [focusedIndex]);

  return (
    <div role="group" ref={groupRef} data-virtual-rows={nodes.length}>
      {scrollParent !== null && (
        <Virtuoso
          ref={listRef}
          customScrollParent={scrollParent}
          data={nodes}
          computeItemKey={(_, child) => child.id}
          itemContent={(_, child) => (
            // Its own formatting context: the row's margins count in the height the list measures.
            <div className={classes.virtualItem}>
              <NodeComponent node={child} level={level} />
            </div>
          )}
          increaseViewportBy={200}
        />
      )}
    </div>
  );
}
