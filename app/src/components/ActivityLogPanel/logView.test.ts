import { describe, expect, it } from 'vitest';
import type { LogEntry, LogFilter, LogLevel } from '../../stores/activityLogStore';
import { copyText, countText, exportFileName, formatLogDuration, rowTime, toggledLevels, visibleEntries } from './logView';

function entry(level: LogLevel, message: string, extra: Partial<LogEntry> = {}): LogEntry {
  return { id: message, timestamp: '2026-12-14T22:03:07.045Z', source: 'vantora', level, message, ...extra };
}

const entries = [
  entry('debug', 'probe'),
  entry('info', 'Connecting to Local'),
  entry('warning', 'slow query', { category: 'query', details: 'SELECT pg_sleep(5)' }),
  entry('error', 'Load failed', { category: 'tree' }),
];
const ids = (list: LogEntry[]) => list.map((e) => e.id);
const filter = (levels: LogLevel[], categories: string[] = []): LogFilter => ({ levels, categories });
const DEFAULT = filter(['info', 'warning', 'error']);

describe('visible entries', () => {
  it.each([
    ['the default filter hides debug', DEFAULT, '', ['Connecting to Local', 'slow query', 'Load failed']],
    ['no level selected shows every level', filter([]), '', ids(entries)],
    ['a category filter, an entry without one counts as ""', filter([], ['tree', '']), '', ['probe', 'Connecting to Local', 'Load failed']],
    ['search is case-insensitive over message and details', filter([]), 'PG_SLEEP', ['slow query']],
    ['a blank search matches everything', DEFAULT, '   ', ['Connecting to Local', 'slow query', 'Load failed']],
    ['a trailing blank must itself match', filter([]), 'failed ', []],
    ['an inner blank matches', filter([]), 'load f', ['Load failed']],
  ])('%s', (_case, f, search, expected) => {
    expect(ids(visibleEntries(entries, f, search))).toEqual(expected);
  });
});

describe('toolbar count', () => {
  it.each([
    ['default filter hiding debug', 3, 4, DEFAULT, '', '4'],
    ['default levels in another order', 3, 4, filter(['error', 'info', 'warning']), '', '4'],
    ['a level released', 2, 4, filter(['info', 'error']), '', '2 / 4'],
    ['a search', 1, 240, DEFAULT, 'x', '1 / 240'],
    ['a changed filter that hides nothing', 4, 4, filter([]), '', '4'],
    ['debug added', 4, 4, filter(['info', 'warning', 'error', 'debug']), '', '4'],
    ['a blank search', 3, 4, DEFAULT, '  ', '4'],
  ])('%s', (_case, visible, all, f, search, expected) => {
    expect(countText(visible, all, f, search)).toBe(expected);
  });
});

describe('texts', () => {
  it('toggles a level in or out of the list', () => {
    expect(toggledLevels(['info', 'warning', 'error'], 'warning')).toEqual(['info', 'error']);
    expect(toggledLevels(['info'], 'debug')).toEqual(['info', 'debug']);
  });

  it.each([
    [0, '0ms'],
    [999, '999ms'],
    [1000, '1.00s'],
    [1500, '1.50s'],
    [61234, '61.23s'],
  ])('duration %i ms reads %s', (ms, text) => {
    expect(formatLogDuration(ms)).toBe(text);
  });

  it('writes local times as 24-hour clock readings with milliseconds and an ISO date', () => {
    const local = new Date(2026, 11, 14, 4, 3, 7, 45).toISOString();
    expect(rowTime(local)).toBe('04:03:07.045');
    expect(copyText(entry('warning', 'slow', { timestamp: local, category: 'query', durationMs: 1500, details: 'a\nb' }))).toBe(
      ['Timestamp: 2026-12-14 04:03:07.045', 'Level: Warning', 'Message: slow', 'Category: query', 'Duration: 1.50s', '', 'Details:', 'a\nb'].join('\n'),
    );
    expect(copyText(entry('error', 'x', { timestamp: local }))).toBe(
      'Timestamp: 2026-12-14 04:03:07.045\nLevel: Error\nMessage: x',
    );
  });

  it('names the export file after the tool and the time', () => {
    expect(exportFileName('vantora', new Date('2026-12-14T22:03:07.045Z'))).toBe(
      'activity-log-vantora-2026-12-14T22-03-07-045Z.txt',
    );
  });
});
