import { useEffect, useState } from 'react';
import { dbLockWait } from '../../api';

/** How long a run goes before it is asked whether it waits for a lock, and how often after that. */
export const LOCK_WAIT_POLL_MS = 1000;

export interface LockWait {
  /** The process holding the lock, when the server names one. */
  blockingPid?: number;
  blockingQuery?: string;
}

/**
 * While `executionId` (a run, page load or count the core is running) stays outstanding past
 * a second, asks the core every second whether it waits for a lock, one question at a time.
 * Null while it does not wait, and once the id is gone. A question the core rejects ends the
 * asking for that run: nothing about it is worth a message.
 */
export function useLockWait(executionId: string | null): LockWait | null {
  const [wait, setWait] = useState<(LockWait & { executionId: string }) | null>(null);

  useEffect(() => {
    if (executionId === null) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = async () => {
      try {
        const answer = await dbLockWait(executionId);
        if (stopped) return;
        setWait(answer.waiting ? { executionId, blockingPid: answer.blockingPid, blockingQuery: answer.blockingQuery } : null);
      } catch {
        if (!stopped) setWait(null);
        return;
      }
      if (!stopped) timer = setTimeout(() => void ask(), LOCK_WAIT_POLL_MS);
    };
    timer = setTimeout(() => void ask(), LOCK_WAIT_POLL_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [executionId]);

  return wait !== null && wait.executionId === executionId ? wait : null;
}

/** "Waiting for a lock held by pid 42: UPDATE orders SET …" (the statement's first line). */
export function lockWaitText(wait: LockWait): string {
  if (wait.blockingPid === undefined) return 'Waiting for a lock';
  const line = (wait.blockingQuery ?? '').split('\n').find((text) => text.trim() !== '')?.trim();
  return line ? `Waiting for a lock held by pid ${wait.blockingPid}: ${line}` : `Waiting for a lock held by pid ${wait.blockingPid}`;
}
