import { useRef, useState } from 'react';
import { dbCancelQuery, type ExecuteQueryResponse } from '../../api';
import { activityLogStore, useActivityLog } from '../../stores/activityLogStore';
import type { ExplainMode } from '../../lib/plan/explainStatement';
import type { TabPlan } from '../../stores/usePlanStore';
import { runQuery, type ConnectionInfo } from './runQuery';

interface QueryRunOptions {
  serverId?: string;
  connectionInfo?: ConnectionInfo;
  onResult: (response: ExecuteQueryResponse) => void;
  onPlan?: (plan: TabPlan) => void;
}

/**
 * Running and cancelling. Each run gets an execution id made here and sent with the call, so
 * Cancel works while the run is outstanding. Runs proceed independently; the running state and
 * the id follow the latest one.
 */
export function useQueryRun({ serverId, connectionInfo, onResult, onPlan }: QueryRunOptions) {
  const log = useActivityLog(activityLogStore);
  const [running, setRunning] = useState(false);
  const [executionId, setExecutionId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const latestRun = useRef<string | null>(null);

  /** Runs `text`, or explains it when a mode is given. */
  const run = async (text: string, mode?: ExplainMode) => {
    if (!text.trim()) return;
    const id = crypto.randomUUID();
    latestRun.current = id;
    setRunning(true);
    setError(null);
    setExecutionId(id);
    const errorText = await runQuery({ text, serverId, connectionInfo, executionId: id, log, onResult, mode, onPlan });
    if (errorText !== null) setError(errorText);
    if (latestRun.current === id) {
      latestRun.current = null;
      setRunning(false);
      setExecutionId(null);
    }
  };

  const cancel = async () => {
    if (!executionId) return;
    try {
      const response = await dbCancelQuery(executionId);
      if (!response.success) setError(response.message);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : 'Failed to cancel query');
    }
  };

  return { running, error, setError, run, cancel };
}
