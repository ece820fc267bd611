import { useCallback, useEffect, useRef, useState } from 'react';
import { dbServerActivity, type ServerActivityResponse } from '../../api';
import { failureReason } from '../../lib/failureReason';
import { activityLogStore } from '../../stores/activityLogStore';

/** The refresh intervals offered, in milliseconds; 0 is "off". */
export const REFRESH_INTERVALS = [1000, 2000, 5000, 10000, 0] as const;
export type RefreshInterval = (typeof REFRESH_INTERVALS)[number];
export const DEFAULT_REFRESH_INTERVAL: RefreshInterval = 2000;

export interface ActivityRefreshOptions {
  serverId: string;
  includeOwn: boolean;
  intervalMs: RefreshInterval;
  /** False while the user paused, the Sessions section is not shown or the tab is not the active one. */
  running: boolean;
}

export interface ActivityRefresh {
  /** The last list that arrived; kept when a later refresh fails. */
  data: ServerActivityResponse | null;
  /** Why the latest refresh failed; null once one succeeds. */
  error: string | null;
  loading: boolean;
  /** Refreshes now, or right after the refresh still outstanding. */
  refresh: () => void;
}

const isHidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

/**
 * The server's sessions, asked for once when shown, whenever the own-sessions choice changes,
 * and then on every tick of the interval while running and the window is visible. At most one
 * request is outstanding: a tick that comes while one is skipped, and an explicit refresh
 * waits for it and follows at once. A run of failures is logged once, at its first.
 */
export function useActivityRefresh({ serverId, includeOwn, intervalMs, running }: ActivityRefreshOptions): ActivityRefresh {
  const [data, setData] = useState<ServerActivityResponse | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const inFlight = useRef(false);
  const again = useRef(false);
  const failing = useRef(false);
  const alive = useRef(true);
  const includeOwnNow = useRef(includeOwn);

  const load = useCallback(
    async (queue: boolean) => {
      if (inFlight.current) {
        if (queue) again.current = true;
        return;
      }
      inFlight.current = true;
      setLoading(true);
      try {
        const response = await dbServerActivity(serverId, includeOwnNow.current);
        if (!alive.current) return;
        failing.current = false;
        setData(response);
        setError(null);
      } catch (failure) {
        if (!alive.current) return;
        const reason = failureReason(failure);
        if (!failing.current) activityLogStore.getState().addEntry('error', 'Failed to refresh server activity', reason, 'activity');
        failing.current = true;
        setError(reason);
      } finally {
        inFlight.current = false;
        if (alive.current) {
          setLoading(false);
          if (again.current) {
            again.current = false;
            void load(false);
          }
        }
      }
    },
    [serverId],
  );

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    includeOwnNow.current = includeOwn;
    void load(true);
  }, [load, includeOwn]);

  useEffect(() => {
    if (!running || intervalMs === 0) return;
    const tick = () => {
      if (!isHidden()) void load(false);
    };
    const timer = setInterval(tick, intervalMs);
    // Back in view after being hidden: the list is old, so it is renewed at once.
    const onVisibility = () => {
      if (!isHidden()) void load(false);
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [load, running, intervalMs]);

  const refresh = useCallback(() => void load(true), [load]);
  return { data, error, loading, refresh };
}
