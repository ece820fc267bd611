import { ActionIcon, Tooltip } from '@mantine/core';
import { CircleCheckBig, CircleX, Copy, Trash2, TriangleAlert } from 'lucide-react';
import type { MouseEvent } from 'react';
import { formatDuration } from '../../lib/formatDuration';
import type { QueryHistoryEntry } from '../../stores/useQueryHistoryStore';
import { historyAgeText, sqlPreview } from './historyText';
import classes from './QueryHistoryPanel.module.css';

function StatusIcon({ status }: { status: string }) {
  if (status === 'success') return <CircleCheckBig size={14} color="var(--color-success)" aria-label="success" />;
  if (status === 'error') return <CircleX size={14} color="var(--color-error)" aria-label="error" />;
  if (status === 'cancelled') return <TriangleAlert size={14} color="var(--color-warning)" aria-label="cancelled" />;
  return null;
}

interface HistoryCardProps {
  entry: QueryHistoryEntry;
  now: number;
  copied: boolean;
  onSelect: (sql: string) => void;
  onCopy: (entry: QueryHistoryEntry) => void;
  onRemove: (id: string) => void;
}

/** One past run; a click anywhere but on its buttons picks its SQL. */
export function HistoryCard({ entry, now, copied, onSelect, onCopy, onRemove }: HistoryCardProps) {
  const act = (action: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    action();
  };
  return (
    <div className={classes.card} title={entry.sql} onClick={() => onSelect(entry.sql)}>
      <div className={classes.cardHeader}>
        <StatusIcon status={entry.status} />
        <span>{historyAgeText(entry.executedAt, now)}</span>
        <span className={classes.mono}>{formatDuration(entry.durationMs)}</span>
        {entry.rowCount !== undefined && <span>{entry.rowCount} rows</span>}
        {entry.kind && <span data-kind={entry.kind}>{entry.kind === 'explain' ? 'Explain' : 'Explain Analyze'}</span>}
        <span className={classes.actions}>
          {copied && <span className={classes.copied}>Copied!</span>}
          <Tooltip label="Copy to clipboard">
            <ActionIcon size="sm" variant="subtle" aria-label="Copy to clipboard" onClick={act(() => onCopy(entry))}>
              <Copy size={12} />
            </ActionIcon>
          </Tooltip>
          <Tooltip label="Remove from history">
            <ActionIcon size="sm" variant="subtle" aria-label="Remove from history" onClick={act(() => onRemove(entry.id))}>
              <Trash2 size={12} />
            </ActionIcon>
          </Tooltip>
        </span>
      </div>
      <div className={classes.sql}>{sqlPreview(entry.sql)}</div>
      {entry.errorMessage !== undefined && <div className={classes.error}>{entry.errorMessage}</div>}
    </div>
  );
}
