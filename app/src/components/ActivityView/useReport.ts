import { useCallback, useEffect, useRef, useState } from 'react';
import { failureReason } from '../../lib/failureReason';
import { activityLogStore } from '../../stores/activityLogStore';

export interface Report<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
  reload: () => void;
}

/**
 * A report loaded when first shown and again on `reload`; a failed reload keeps what was shown
 * and says why. `what` names it in the log ("Failed to load server settings").
 */
export function useReport<T>(load: () => Promise<T>, what: string): Report<T> {
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const latest = useRef(0);

  const reload = useCallback(() => {
    const request = ++latest.current;
    setLoading(true);
    load()
      .then((value) => {
        if (request !== latest.current) return;
        setData(value);
        setError(null);
      })
      .catch((failure: unknown) => {
        const reason = failureReason(failure);
        activityLogStore.getState().addEntry('error', `Failed to load ${what}`, reason, 'activity');
        if (request === latest.current) setError(reason);
      })
      .finally(() => {
        if (request === latest.current) setLoading(false);
      });
  }, [load, what]);

  useEffect(() => {
    reload();
    return () => {
      latest.current += 1;
    };
  }, [reload]);

  return { data, error, loading, reload };
}
