// A journal of what the front end did on the user's behalf: one store per tool id, in memory only.
import { useMemo } from 'react';
import { createStore, type StoreApi, useStore } from 'zustand';

export type LogLevel = 'debug' | 'info' | 'warning' | 'error';

export const ALL_LOG_LEVELS: readonly LogLevel[] = ['info', 'warning', 'error'];
export const DEFAULT_MAX_LOG_ENTRIES = 5000;
export const APP_TOOL_ID = 'vantora';

export interface LogEntry {
  id: string;
  timestamp: string;
  source: string;
  level: LogLevel;
  message: string;
  details?: string;
  category?: string;
  durationMs?: number;
}

export interface LogFilter {
  levels: LogLevel[];
  categories: string[];
}

export interface LogOptions {
  details?: string;
  category?: string;
  durationMs?: number;
}

export interface ActivityLogState {
  toolId: string;
  entries: LogEntry[];
  maxEntries: number;
  isPanelOpen: boolean;
  filter: LogFilter;
  searchQuery: string;
  selectedEntryId: string | null;
  addEntry: (level: LogLevel, message: string, details?: string, category?: string, durationMs?: number) => void;
  clearEntries: () => void;
  setFilter: (filter: Partial<LogFilter>) => void;
  setSearchQuery: (query: string) => void;
  selectEntry: (id: string | null) => void;
  togglePanel: () => void;
  setPanelOpen: (open: boolean) => void;
  exportLogs: () => string;
}

export type ActivityLogStore = StoreApi<ActivityLogState>;

const RULE = '='.repeat(80);

function exportEntry(entry: LogEntry): string[] {
  const lines = [`[${entry.timestamp}] [${entry.level.toUpperCase()}] ${entry.message}`];
  if (entry.category !== undefined) lines.push(`  Category: ${entry.category}`);
  if (entry.durationMs !== undefined) lines.push(`  Duration: ${entry.durationMs}ms`);
  if (entry.details) {
    lines.push('  Details:');
    for (const line of entry.details.split('\n')) lines.push(`    ${line}`);
  }
  lines.push('');
  return lines;
}

/** The plain-text export: header, one block per entry (oldest first, unfiltered), footer. */
export function formatLogExport(toolId: string, entries: readonly LogEntry[], exportedAt: Date): string {
  return [
    RULE,
    'Activity Log Export',
    `Tool: ${toolId}`,
    `Exported: ${exportedAt.toISOString()}`,
    `Entries: ${entries.length}`,
    RULE,
    '',
    ...entries.flatMap(exportEntry),
    RULE,
    'End of Export',
    RULE,
  ].join('\n');
}

export function createActivityLogStore(toolId: string, maxEntries = DEFAULT_MAX_LOG_ENTRIES): ActivityLogStore {
  return createStore<ActivityLogState>()((set, get) => ({
    toolId,
    entries: [],
    maxEntries,
    isPanelOpen: false,
    filter: { levels: [...ALL_LOG_LEVELS], categories: [] },
    searchQuery: '',
    selectedEntryId: null,

    addEntry: (level, message, details, category, durationMs) =>
      set((state) => {
        const entry: LogEntry = {
          id: crypto.randomUUID(),
          timestamp: new Date().toISOString(),
          source: toolId,
          level,
          message,
        };
        if (details !== undefined) entry.details = details;
        if (category !== undefined) entry.category = category;
        if (durationMs !== undefined) entry.durationMs = durationMs;
        const entries = [...state.entries, entry];
        return { entries: entries.length > state.maxEntries ? entries.slice(-state.maxEntries) : entries };
      }),

    clearEntries: () => set({ entries: [], selectedEntryId: null }),
    setFilter: (filter) => set((state) => ({ filter: { ...state.filter, ...filter } })),
    setSearchQuery: (searchQuery) => set({ searchQuery }),
    selectEntry: (selectedEntryId) => set({ selectedEntryId }),
    togglePanel: () => set((state) => ({ isPanelOpen: !state.isPanelOpen })),
    setPanelOpen: (isPanelOpen) => set({ isPanelOpen }),
    exportLogs: () => formatLogExport(toolId, get().entries, new Date()),
  }));
}

/** The application's one log. */
export const activityLogStore = createActivityLogStore(APP_TOOL_ID);

export interface ActivityLog {
  info: (message: string, options?: LogOptions) => void;
  warning: (message: string, options?: LogOptions) => void;
  error: (message: string, options?: LogOptions) => void;
  log: (level: LogLevel, message: string, options?: LogOptions) => void;
  entries: LogEntry[];
  clear: () => void;
  togglePanel: () => void;
  isPanelOpen: boolean;
}

/** The logging interface of a view. */
export function useActivityLog(store: ActivityLogStore = activityLogStore): ActivityLog {
  const entries = useStore(store, (state) => state.entries);
  const isPanelOpen = useStore(store, (state) => state.isPanelOpen);
  const writers = useMemo(() => {
    const log = (level: LogLevel, message: string, options: LogOptions = {}) =>
      store.getState().addEntry(level, message, options.details, options.category, options.durationMs);
    return {
      log,
      info: (message: string, options?: LogOptions) => log('info', message, options),
      warning: (message: string, options?: LogOptions) => log('warning', message, options),
      error: (message: string, options?: LogOptions) => log('error', message, options),
      clear: () => store.getState().clearEntries(),
      togglePanel: () => store.getState().togglePanel(),
    };
  }, [store]);
  return { ...writers, entries, isPanelOpen };
}
