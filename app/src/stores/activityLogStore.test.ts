import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { createActivityLogStore, useActivityLog } from './activityLogStore';

const RULE = '='.repeat(80);

describe('activity log store', () => {
  it('exports every entry byte for byte', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-14T22:03:07.045Z'));
    const store = createActivityLogStore('vantora');
    const { addEntry } = store.getState();
    addEntry('info', 'plain');
    addEntry('warning', 'slow', 'line 1\nline 2\nline 3', 'query', 1500);
    addEntry('debug', 'hidden in the panel, not in the export', '', 'tree');
    vi.setSystemTime(new Date('2026-12-14T22:04:00.000Z'));

    expect(store.getState().exportLogs()).toBe(
      [
        RULE,
        'Activity Log Export',
        'Tool: vantora',
        'Exported: 2026-12-14T22:04:00.000Z',
        'Entries: 3',
        RULE,
        '',
        '[2026-12-14T22:03:07.045Z] [INFO] plain',
        '',
        '[2026-12-14T22:03:07.045Z] [WARNING] slow',
        '  Category: query',
        '  Duration: 1500ms',
        '  Details:',
        '    line 1',
        '    line 2',
        '    line 3',
        '',
        '[2026-12-14T22:03:07.045Z] [DEBUG] hidden in the panel, not in the export',
        '  Category: tree',
        '',
        RULE,
        'End of Export',
        RULE,
      ].join('\n'),
    );
    vi.useRealTimers();
  });

  it('exports an empty store as header and footer only', () => {
    const text = createActivityLogStore('x').getState().exportLogs();
    expect(text.split('\n').slice(4)).toEqual(['Entries: 0', RULE, '', RULE, 'End of Export', RULE]);
  });

  it('drops the oldest entries beyond the capacity', () => {
    const store = createActivityLogStore('x');
    for (let i = 1; i <= 5001; i += 1) store.getState().addEntry('info', `#${i}`);
    const { entries } = store.getState();
    expect(entries).toHaveLength(5000);
    expect(entries[0].message).toBe('#2');
    expect(entries[4999].message).toBe('#5001');
  });

  it('starts with a filter that hides debug and clears the selection with the entries', () => {
    const store = createActivityLogStore('x');
    expect(store.getState().filter).toEqual({ levels: ['info', 'warning', 'error'], categories: [] });
    store.getState().addEntry('info', 'a');
    store.getState().selectEntry(store.getState().entries[0].id);
    store.getState().setFilter({ categories: ['tree'] });
    expect(store.getState().filter.levels).toEqual(['info', 'warning', 'error']);
    store.getState().clearEntries();
    expect(store.getState()).toMatchObject({ entries: [], selectedEntryId: null });
  });

  it('logs through the view interface with only the options given', () => {
    const store = createActivityLogStore('vantora');
    const { result } = renderHook(() => useActivityLog(store));
    act(() => {
      result.current.info('no options');
      result.current.error('failed', { category: 'connection', durationMs: 0 });
      result.current.togglePanel();
    });
    const [plain, failed] = result.current.entries;
    expect(plain).toEqual({
      id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
      timestamp: expect.stringMatching(/Z$/),
      source: 'vantora',
      level: 'info',
      message: 'no options',
    });
    expect(failed).toMatchObject({ level: 'error', category: 'connection', durationMs: 0 });
    expect(failed).not.toHaveProperty('details');
    expect(result.current.isPanelOpen).toBe(true);
  });
});
