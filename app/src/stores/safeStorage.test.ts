import { afterEach, describe, expect, it, vi } from 'vitest';
import { activityLogStore } from './activityLogStore';
import { onFailedWrite, safeStorage } from './safeStorage';
import { useQueryHistoryStore } from './useQueryHistoryStore';
import { useServerStore } from './useServerStore';

function quotaError(): DOMException {
  return new DOMException('The quota has been exceeded.', 'QuotaExceededError');
}

const storageWarnings = () => activityLogStore.getState().entries.filter((entry) => entry.category === 'storage');

afterEach(() => vi.restoreAllMocks());

describe('safeStorage', () => {
  it('keeps a persisted store working and reports a full storage once per key', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw quotaError();
    });

    const addRun = (sql: string) =>
      useQueryHistoryStore.getState().addEntry({
        sql,
        executedAt: '2026-01-01T00:00:00.000Z',
        durationMs: 1,
        serverId: 's',
        database: 'db',
        status: 'success',
      });
    expect(() => addRun('SELECT 1')).not.toThrow();
    expect(() => addRun('SELECT 2')).not.toThrow();
    const id = useServerStore.getState().addServer({
      name: 'n', host: 'h', port: 5432, username: 'u', database: 'd', sslMode: 'prefer',
    });

    expect(useQueryHistoryStore.getState().history.map((entry) => entry.sql)).toEqual(['SELECT 2', 'SELECT 1']);
    expect(useServerStore.getState().getServerById(id)?.name).toBe('n');
    const warnings = storageWarnings();
    expect(warnings.map((entry) => entry.message)).toEqual([
      'Local storage is full: "vantora-queries" was not saved',
      'Local storage is full: "vantora-connections" was not saved',
    ]);
    expect(warnings[0].level).toBe('warning');
    expect(warnings[0].details).toBe('QuotaExceededError: The quota has been exceeded.');
  });

  it('reports a key again after a write of it succeeded in between', () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    setItem.mockImplementationOnce(() => {
      throw quotaError();
    });
    expect(safeStorage.setItem('k', 'a')).toBe(false);
    expect(safeStorage.setItem('k', 'b')).toBe(true);
    setItem.mockImplementationOnce(() => {
      throw quotaError();
    });
    expect(safeStorage.setItem('k', 'c')).toBe(false);
    expect(storageWarnings()).toHaveLength(2);
    expect(localStorage.getItem('k')).toBe('b');
  });

  it('tells failed-write listeners which key failed', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw quotaError();
    });
    const failed: string[] = [];
    const stop = onFailedWrite((key) => failed.push(key));
    safeStorage.setItem('a', '1');
    stop();
    safeStorage.setItem('b', '1');
    expect(failed).toEqual(['a']);
  });

  it.each([
    ['getItem', () => safeStorage.getItem('k'), null],
    ['removeItem', () => safeStorage.removeItem('k'), undefined],
  ] as const)('turns a throwing %s into an absent value', (method, call, expected) => {
    vi.spyOn(Storage.prototype, method).mockImplementation(() => {
      throw new Error('storage disabled');
    });
    expect(call()).toBe(expected);
  });
});
