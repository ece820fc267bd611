import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServerActivityResponse } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import { installFakeBridge } from '../../test-utils';
import { useActivityRefresh, type ActivityRefreshOptions } from './useActivityRefresh';

const S = 'srv';

/** A bridge whose activity answers wait until the test settles them, one at a time. */
function pendingActivity() {
  const waiting: Array<{ resolve: (value: ServerActivityResponse) => void; reject: (reason: string) => void }> = [];
  const bridge = installFakeBridge({
    db_server_activity: () => new Promise((resolve, reject) => waiting.push({ resolve, reject })),
  });
  const settle = async (outcome: ServerActivityResponse | string) => {
    const next = waiting.shift()!;
    await act(async () => {
      if (typeof outcome === 'string') next.reject(outcome);
      else next.resolve(outcome);
    });
  };
  return { calls: () => bridge.callsOf('db_server_activity').length, settle, bridge };
}

const snapshot = (takenAt: number): ServerActivityResponse => ({ takenAt, sessions: [{ pid: takenAt, own: false }] });
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  act(() => {
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  // Back to jsdom's own answer ("visible").
  Reflect.deleteProperty(document, 'visibilityState');
});

const options: ActivityRefreshOptions = { serverId: S, includeOwn: false, intervalMs: 2000, running: true };

describe('activity refresh', () => {
  it('skips a tick while a refresh is outstanding, and keeps the last list when one fails', async () => {
    const server = pendingActivity();
    const { result } = renderHook(() => useActivityRefresh(options));
    expect(server.calls()).toBe(1);

    await advance(6000); // three ticks while the first is outstanding
    expect(server.calls()).toBe(1);
    await server.settle(snapshot(100));
    expect(result.current.data?.takenAt).toBe(100);

    await advance(2000);
    expect(server.calls()).toBe(2);
    await server.settle('connection lost');
    expect(result.current).toMatchObject({ data: snapshot(100), error: 'connection lost' });

    // A run of failures is logged once.
    await advance(2000);
    await server.settle('connection lost');
    expect(activityLogStore.getState().entries).toMatchObject([
      { level: 'error', message: 'Failed to refresh server activity', details: 'connection lost', category: 'activity' },
    ]);
  });

  it('an explicit refresh asked for meanwhile follows the outstanding one', async () => {
    const server = pendingActivity();
    const { result } = renderHook(() => useActivityRefresh({ ...options, running: false }));
    act(() => result.current.refresh());
    expect(server.calls()).toBe(1);
    await server.settle(snapshot(1));
    expect(server.calls()).toBe(2);
    await server.settle(snapshot(2));
    expect(result.current.data?.takenAt).toBe(2);
  });

  it('asks for the own sessions when they are to be shown', async () => {
    const server = pendingActivity();
    const { rerender } = renderHook((props: ActivityRefreshOptions) => useActivityRefresh(props), { initialProps: options });
    await server.settle(snapshot(1));
    rerender({ ...options, includeOwn: true });
    expect(server.bridge.callsOf('db_server_activity')).toEqual([
      { serverId: S, includeOwn: false },
      { serverId: S, includeOwn: true },
    ]);
  });

  it.each<[string, Partial<ActivityRefreshOptions>]>([
    ['paused', { running: false }],
    ['off', { intervalMs: 0 }],
  ])('does not tick while %s', async (_case, change) => {
    const server = pendingActivity();
    renderHook(() => useActivityRefresh({ ...options, ...change }));
    await server.settle(snapshot(1));
    await advance(20_000);
    expect(server.calls()).toBe(1);
  });

  it('waits while the window is hidden and refreshes when it is shown again', async () => {
    const server = pendingActivity();
    renderHook(() => useActivityRefresh(options));
    await server.settle(snapshot(1));

    setVisibility('hidden');
    await advance(10_000);
    expect(server.calls()).toBe(1);

    setVisibility('visible');
    expect(server.calls()).toBe(2);
  });
});
