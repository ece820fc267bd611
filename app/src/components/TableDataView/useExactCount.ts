import { useCallback, useEffect, useRef, useState } from 'react';
import { dbCancelQuery, dbCountTableRows, type TableFilter } from '../../api';
import { failureReason } from '../../lib/failureReason';
import { activityLogStore } from '../../stores/activityLogStore';

export type ExactCount =
  | { state: 'idle' }
  | { state: 'counting' }
  | { state: 'counted'; count: number }
  | { state: 'failed'; message: string };

export interface ExactCountControl {
  count: ExactCount;
  start: () => void;
  cancel: () => void;
}

const IDLE: ExactCount = { state: 'idle' };

/**
 * The exact row count of a table under its filters, asked for on its own: it runs as a
 * statement of its own after the page, under an execution id, so the user can cancel it. A
 * count belongs to the table and filters it was made for; changing either stops a running one.
 */
export function useExactCount(
  schemaName: string,
  tableName: string,
  serverId: string,
  filters: TableFilter[],
  database?: string,
): ExactCountControl {
  const [count, setCount] = useState<ExactCount>(IDLE);
  const running = useRef<string | null>(null);
  const filterKey = JSON.stringify(filters);

  const stop = useCallback(() => {
    const id = running.current;
    running.current = null;
    if (id) dbCancelQuery(id).catch(() => {});
  }, []);

  useEffect(() => {
    setCount(IDLE);
    return stop;
  }, [schemaName, tableName, serverId, database, filterKey, stop]);

  const start = () => {
    stop();
    const id = crypto.randomUUID();
    running.current = id;
    setCount({ state: 'counting' });
    const table = `${schemaName}.${tableName}`;
    const request = { schemaName, tableName, ...(filters.length > 0 ? { filters } : {}) };
    const fail = (message: string) => {
      activityLogStore.getState().addEntry('error', `Failed to count the rows of ${table}`, message, 'table');
      setCount({ state: 'failed', message });
    };
    dbCountTableRows(serverId, request, id, database).then(
      (response) => {
        if (running.current !== id) return;
        running.current = null;
        if (response.status === 'completed' && response.count !== undefined) {
          setCount({ state: 'counted', count: Number(response.count) });
        } else if (response.status === 'cancelled') {
          setCount(IDLE);
        } else {
          fail(response.error ?? 'The count failed');
        }
      },
      (failure: unknown) => {
        if (running.current !== id) return;
        running.current = null;
        fail(failureReason(failure));
      },
    );
  };

  const cancel = () => {
    stop();
    setCount(IDLE);
  };

  return { count, start, cancel };
}
