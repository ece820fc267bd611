import { ActionIcon, TextInput, Tooltip, UnstyledButton } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { Download, Funnel, Search, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import type { ActivityLogStore } from '../../stores/activityLogStore';
import { FILTER_ORDER, LEVELS, countText, toggledLevels } from './logView';

export const SEARCH_DEBOUNCE_MS = 300;

export interface ActivityLogToolbarProps {
  store: ActivityLogStore;
  visibleCount: number;
  onExport: () => void;
  onClear: () => void;
}

/** Keeps its own copy of the search text and hands it to the store once typing pauses. */
function useDebouncedSearch(store: ActivityLogStore) {
  const searchQuery = useStore(store, (s) => s.searchQuery);
  const [text, setText] = useState(searchQuery);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => setText(searchQuery), [searchQuery]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const onChange = (value: string) => {
    setText(value);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      if (value !== store.getState().searchQuery) store.getState().setSearchQuery(value);
    }, SEARCH_DEBOUNCE_MS);
  };
  return { text, onChange };
}

export function ActivityLogToolbar({ store, visibleCount, onExport, onClear }: ActivityLogToolbarProps) {
  const filter = useStore(store, (s) => s.filter);
  const searchQuery = useStore(store, (s) => s.searchQuery);
  const total = useStore(store, (s) => s.entries.length);
  const wide = useMediaQuery('(min-width: 800px)');
  const search = useDebouncedSearch(store);

  return (
    <div className="activity-log-toolbar">
      <TextInput
        className="activity-log-toolbar__search"
        size="xs"
        w={200}
        leftSection={<Search size={12} />}
        placeholder="Search…"
        aria-label="Search log entries"
        value={search.text}
        onChange={(event) => search.onChange(event.currentTarget.value)}
      />
      <div className="activity-log-toolbar__filter" role="group" aria-label="Level filter">
        <Funnel size={12} className="activity-log-toolbar__filter-icon" aria-hidden />
        {FILTER_ORDER.map((level) => {
          const { icon: Icon, color, filterLabel } = LEVELS[level];
          const pressed = filter.levels.includes(level);
          return (
            <Tooltip key={level} label={`${pressed ? 'Hide' : 'Show'} ${filterLabel.toLowerCase()} entries`}>
              <UnstyledButton
                className={`activity-log-toolbar__filter-btn${pressed ? ' activity-log-toolbar__filter-btn--active' : ''}`}
                style={pressed ? { color, borderColor: color } : undefined}
                aria-pressed={pressed}
                aria-label={filterLabel}
                onClick={() => store.getState().setFilter({ levels: toggledLevels(filter.levels, level) })}
              >
                <Icon size={12} aria-hidden />
                {wide && <span>{filterLabel}</span>}
              </UnstyledButton>
            </Tooltip>
          );
        })}
      </div>
      <span className="activity-log-toolbar__count" data-testid="activity-log-count">
        {countText(visibleCount, total, filter, searchQuery)}
      </span>
      <Tooltip label="Export log">
        <ActionIcon
          className="activity-log-toolbar__action"
          variant="subtle"
          size="sm"
          aria-label="Export log"
          disabled={total === 0}
          onClick={onExport}
        >
          <Download size={14} />
        </ActionIcon>
      </Tooltip>
      <Tooltip label="Clear log">
        <ActionIcon
          className="activity-log-toolbar__action activity-log-toolbar__action--danger"
          variant="subtle"
          size="sm"
          aria-label="Clear log"
          disabled={total === 0}
          onClick={onClear}
        >
          <Trash2 size={14} />
        </ActionIcon>
      </Tooltip>
    </div>
  );
}
