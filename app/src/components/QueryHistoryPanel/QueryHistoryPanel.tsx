import { Text } from '@mantine/core';
import { modals } from '@mantine/modals';
import { Clock, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useQueryHistoryStore, type QueryHistoryEntry } from '../../stores/useQueryHistoryStore';
import { Button } from '../ui/Button';
import { HistoryCard } from './HistoryCard';
import classes from './QueryHistoryPanel.module.css';

export interface QueryHistoryPanelProps {
  serverId?: string;
  onSelectQuery: (sql: string) => void;
  onClose: () => void;
}

const COPIED_NOTE_MS = 2000;

/** "Copied!" beside one entry for two seconds after its SQL reached the clipboard. */
function useCopiedNote() {
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async (entry: QueryHistoryEntry) => {
    try {
      await navigator.clipboard.writeText(entry.sql);
    } catch {
      return;
    }
    clearTimeout(timer.current);
    setCopiedId(entry.id);
    timer.current = setTimeout(() => setCopiedId(null), COPIED_NOTE_MS);
  };
  return { copiedId, copy };
}

/** Asks first, then clears the entries the panel shows: those of its server (all without one). */
function confirmClear(serverId: string | undefined): void {
  modals.openConfirmModal({
    title: 'Clear query history?',
    children: (
      <Text size="sm">
        {serverId ? 'This removes every query run on this server from the history.' : 'This removes every query from the history.'}
      </Text>
    ),
    labels: { confirm: 'Clear', cancel: 'Cancel' },
    confirmProps: { color: 'red' },
    onConfirm: () => useQueryHistoryStore.getState().clearHistory(serverId),
  });
}

export function QueryHistoryPanel({ serverId, onSelectQuery, onClose }: QueryHistoryPanelProps) {
  const history = useQueryHistoryStore((state) => state.history);
  const removeEntry = useQueryHistoryStore((state) => state.removeEntry);
  const entries = useMemo(() => (serverId ? history.filter((entry) => entry.serverId === serverId) : history), [history, serverId]);
  const { copiedId, copy } = useCopiedNote();
  const now = Date.now();

  return (
    <div className={classes.root}>
      <div className={classes.header}>
        <span className={classes.title}>
          <Clock size={16} />
          Query History
        </span>
        <span>
          <Button size="xs" variant="ghost" icon={<Trash2 size={14} />} disabled={entries.length === 0} onClick={() => confirmClear(serverId)}>
            Clear All
          </Button>
          <Button size="xs" variant="ghost" onClick={onClose}>
            Close
          </Button>
        </span>
      </div>
      <div className={classes.list}>
        {entries.length === 0 ? (
          <div className={classes.empty}>No queries in history yet. Execute a query to see it here.</div>
        ) : (
          entries.map((entry) => (
            <HistoryCard
              key={entry.id}
              entry={entry}
              now={now}
              copied={copiedId === entry.id}
              onSelect={onSelectQuery}
              onCopy={(picked) => void copy(picked)}
              onRemove={removeEntry}
            />
          ))
        )}
      </div>
    </div>
  );
}
