// Watches every command for signs that a server's session ended: a failure of the kind
// connection_lost (the server then shows as lost), or reconnected when the core opened the
// session again without running the user's statement. A later answer from the server heals
// the lost mark. Both the loss and the reconnect go to the activity log.
import { onCommandSettled, type CommandSettlement } from '../api/commandObserver';
import type { FailureCode } from '../api/types';
import { coreFailureText, failureCode } from '../lib/failureReason';
import { activityLogStore, type ActivityLogStore } from './activityLogStore';
import { useServerStore } from './useServerStore';

const CATEGORY = 'connection';

interface SettledFailure {
  code: FailureCode | undefined;
  text: string;
}

/** The core's failure carried by a settled call: a rejection, or a failed run's `errorCode`. */
function settledFailure(settlement: CommandSettlement): SettledFailure | undefined {
  if (!settlement.ok) {
    const text = coreFailureText(settlement.error);
    return text === undefined ? undefined : { code: failureCode(settlement.error), text };
  }
  const value = settlement.value as { status?: unknown; error?: unknown; errorCode?: unknown } | null;
  if (value && value.status === 'error' && typeof value.error === 'string') {
    return { code: typeof value.errorCode === 'string' ? (value.errorCode as FailureCode) : undefined, text: value.error };
  }
  return undefined;
}

function serverName(serverId: string): string {
  return useServerStore.getState().getServerById(serverId)?.name ?? serverId;
}

export function handleSettlement(settlement: CommandSettlement, log: ActivityLogStore = activityLogStore): void {
  const serverId = settlement.args.serverId;
  if (typeof serverId !== 'string') return;
  const state = useServerStore.getState();
  if (state.connectionStates[serverId]?.status !== 'connected') return;
  const wasLost = state.connectionStates[serverId]?.lostMessage !== undefined;
  const addEntry = log.getState().addEntry;
  const failure = settledFailure(settlement);

  if (failure?.code === 'connection_lost') {
    if (!wasLost) addEntry('error', `Connection to ${serverName(serverId)} lost`, failure.text, CATEGORY);
    state.setConnectionLost(serverId, failure.text);
    return;
  }
  if (failure?.code === 'reconnected') {
    if (!wasLost) addEntry('error', `Connection to ${serverName(serverId)} lost`, failure.text, CATEGORY);
    addEntry('info', `Reconnected to ${serverName(serverId)}; the statement did not run`, undefined, CATEGORY);
    state.setConnectionLost(serverId, undefined);
    return;
  }
  if (wasLost && settlement.ok) {
    addEntry('info', `Reconnected to ${serverName(serverId)}`, undefined, CATEGORY);
    state.setConnectionLost(serverId, undefined);
  }
}

/** Starts watching; returns the function that stops it. */
export function watchConnectionHealth(): () => void {
  return onCommandSettled((settlement) => handleSettlement(settlement));
}
