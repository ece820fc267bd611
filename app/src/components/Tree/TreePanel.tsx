import type { ReactNode, Ref } from 'react';
import { ActionIcon, Text, Tooltip } from '@mantine/core';
import { Button } from '../ui/Button';
import { Plus, RefreshCw } from 'lucide-react';
import classes from './Tree.module.css';

export interface TreePanelProps {
  title: string;
  isEmpty: boolean;
  emptyMessage?: string;
  emptyActionLabel?: string;
  onAdd?: () => void;
  addTitle?: string;
  onRefresh?: () => void;
  containerRef?: Ref<HTMLDivElement>;
  /** Shown between the header and the tree (a filter box), when the tree is not empty. */
  toolbar?: ReactNode;
  children?: ReactNode;
  contextMenu?: ReactNode;
}

/** The frame of a tree: a header with its actions, then either an empty note or the scrolling tree. */
export function TreePanel({
  title,
  isEmpty,
  emptyMessage = 'No items configured',
  emptyActionLabel = 'Add your first item',
  onAdd,
  addTitle = 'Add',
  onRefresh,
  containerRef,
  toolbar,
  children,
  contextMenu,
}: TreePanelProps) {
  return (
    <div className={classes.panel}>
      <div className={classes.header}>
        <Text size="sm" fw={600}>
          {title}
        </Text>
        <div className={classes.headerActions}>
          {onRefresh && (
            <Tooltip label="Refresh">
              <ActionIcon variant="subtle" size="sm" onClick={onRefresh} aria-label="Refresh">
                <RefreshCw size={14} />
              </ActionIcon>
            </Tooltip>
          )}
          {onAdd && (
            <Tooltip label={addTitle}>
              <ActionIcon variant="subtle" size="sm" onClick={onAdd} aria-label={addTitle}>
                <Plus size={14} />
              </ActionIcon>
            </Tooltip>
          )}
        </div>
      </div>
      {isEmpty ? (
        <div className={classes.empty}>
          <Text size="sm" c="dimmed">
            {emptyMessage}
          </Text>
          <Button variant="secondary" size="xs" onClick={onAdd}>
            {emptyActionLabel}
          </Button>
        </div>
      ) : (
        <>
          {toolbar}
          <div ref={containerRef} role="tree" tabIndex={0} className={classes.body}>
            {children}
          </div>
        </>
      )}
      {!isEmpty && contextMenu}
    </div>
  );
}
