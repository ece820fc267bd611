import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_HISTORY_ENTRIES, QUERY_HISTORY_STORAGE_KEY, useQueryHistoryStore, type QueryHistoryEntry } from './useQueryHistoryStore';

const initialState = useQueryHistoryStore.getState();
beforeEach(() => useQueryHistoryStore.setState(initialState, true));

const run = (sql: string, serverId = 'a'): Omit<QueryHistoryEntry, 'id'> => ({
  sql,
  executedAt: '2026-01-01T00:00:00.000Z',
  durationMs: 5,
  serverId,
  database: 'db',
  status: 'success',
  rowCount: 1,
});

const store = () => useQueryHistoryStore.getState();

describe('useQueryHistoryStore', () => {
  it('keeps the newest 50 entries across all servers', () => {
    store().addEntry(run('oldest', 'b'));
    for (let i = 1; i < MAX_HISTORY_ENTRIES; i += 1) store().addEntry(run(`run ${i}`, 'a'));
    expect(store().getHistoryForServer('b')).toHaveLength(1);

    store().addEntry(run('newest', 'a'));
    expect(store().history).toHaveLength(50);
    expect(store().history[0].sql).toBe('newest');
    expect(store().getHistoryForServer('b')).toEqual([]);
  });

  it('gives two runs of the same SQL two entries with their own ids', () => {
    store().addEntry(run('SELECT 1'));
    store().addEntry(run('SELECT 1'));
    const [first, second] = store().history;
    expect(first.id).not.toBe(second.id);
    expect(first.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('persists only the history under "vantora-queries" with version 0', () => {
    store().addEntry(run('SELECT 1'));
    const stored = JSON.parse(localStorage.getItem(QUERY_HISTORY_STORAGE_KEY)!);
    expect(stored).toEqual({ state: { history: store().history }, version: 0 });
  });

  it('clears the history of one server, or of every server', () => {
    store().addEntry(run('x', 'a'));
    store().addEntry(run('y', 'b'));
    store().clearHistory('a');
    expect(store().history.map((entry) => entry.sql)).toEqual(['y']);
    store().clearHistory();
    expect(store().history).toEqual([]);
  });

  it.each([
    ['a stored history', JSON.stringify({ state: { history: [{ ...run('restored'), id: 'h1' }] }, version: 0 }), ['restored']],
    ['unreadable JSON', '{broken', []],
    ['a value of the wrong shape', JSON.stringify({ state: { history: 'nope' }, version: 0 }), []],
  ])('reads back %s after a restart', async (_, stored, expected) => {
    localStorage.setItem(QUERY_HISTORY_STORAGE_KEY, stored);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await useQueryHistoryStore.persist.rehydrate();
    expect(store().history.map((entry) => entry.sql)).toEqual(expected);
  });
});
