// How the log panel filters, counts and words the entries of a store.
import { Bug, CircleX, Info, TriangleAlert, type LucideIcon } from 'lucide-react';
import type { LogEntry, LogFilter, LogLevel } from '../../stores/activityLogStore';

export interface LevelPresentation {
  icon: LucideIcon;
  color: string;
  filterLabel: string;
  detailLabel: string;
}

export const LEVELS: Record<LogLevel, LevelPresentation> = {
  debug: { icon: Bug, color: '#8b5cf6', filterLabel: 'Debug', detailLabel: 'Debug' },
  info: { icon: Info, color: '#3b82f6', filterLabel: 'Info', detailLabel: 'Information' },
  warning: { icon: TriangleAlert, color: '#f59e0b', filterLabel: 'Warning', detailLabel: 'Warning' },
  error: { icon: CircleX, color: '#ef4444', filterLabel: 'Error', detailLabel: 'Error' },
};

export const FILTER_ORDER: readonly LogLevel[] = ['debug', 'info', 'warning', 'error'];

/** An empty level list shows every level; a blank search matches everything. */
export function visibleEntries(entries: readonly LogEntry[], filter: LogFilter, search: string): LogEntry[] {
  const needle = search.toLowerCase();
  const searching = search.trim() !== '';
  return entries.filter(
    (entry) =>
      (filter.levels.length === 0 || filter.levels.includes(entry.level)) &&
      (filter.categories.length === 0 || filter.categories.includes(entry.category ?? '')) &&
      (!searching ||
        entry.message.toLowerCase().includes(needle) ||
        (entry.details ?? '').toLowerCase().includes(needle)),
  );
}

/** The level list after pressing the button of one level. */
export function toggledLevels(levels: readonly LogLevel[], level: LogLevel): LogLevel[] {
  return levels.includes(level) ? levels.filter((l) => l !== level) : [...levels, level];
}

function isDefaultLevels(levels: readonly LogLevel[]): boolean {
  return levels.length === 3 && ['info', 'warning', 'error'].every((l) => levels.includes(l as LogLevel));
}

/** "visible / all" while a changed filter hides something, else the number of all entries. */
export function countText(visible: number, all: number, filter: LogFilter, search: string): string {
  const changed = !isDefaultLevels(filter.levels) || search.trim() !== '';
  return changed && visible !== all ? `${visible} / ${all}` : `${all}`;
}

export function entryCountLabel(count: number): string {
  return `${count} ${count === 1 ? 'entry' : 'entries'}`;
}

export function formatLogDuration(ms: number): string {
  return ms < 1000 ? `${ms}ms` : `${(ms / 1000).toFixed(2)}s`;
}

const pad = (value: number, width = 2) => String(value).padStart(width, '0');

/** "14:03:07.045" in local time. */
export function rowTime(timestamp: string): string {
  const date = new Date(timestamp);
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}`;
}

/** "2026-12-14 14:03:07.045" in local time. */
export function detailTime(timestamp: string): string {
  const date = new Date(timestamp);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${rowTime(timestamp)}`;
}

export function copyText(entry: LogEntry): string {
  const lines = [
    `Timestamp: ${detailTime(entry.timestamp)}`,
    `Level: ${LEVELS[entry.level].detailLabel}`,
    `Message: ${entry.message}`,
  ];
  if (entry.category !== undefined) lines.push(`Category: ${entry.category}`);
  if (entry.durationMs !== undefined) lines.push(`Duration: ${formatLogDuration(entry.durationMs)}`);
  if (entry.details) lines.push('', 'Details:', entry.details);
  return lines.join('\n');
}

export function exportFileName(toolId: string, now: Date): string {
  return `activity-log-${toolId}-${now.toISOString().replace(/[:.]/g, '-')}.txt`;
}

export function panelOpenKey(toolId: string): string {
  return `activityLog.${toolId}.panelOpen`;
}
