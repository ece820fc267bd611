// Watches every command for signs that a server's session ended: the core answers "Connection
// lost: ..." (the server then shows as lost), or "Connection re-established: ..." when it opened
// the session again without running the user's statement. A later answer from the server heals
// the lost mark. Both the loss and the reconnect go to the activity log.
import { onCommandSettled, type CommandSettlement } from '../api/commandObserver';
import { activityLogStore, type ActivityLogStore } from './activityLogStore';
import { useServerStore } from './useServerStore';

export const LOST_PREFIX = 'Connection lost: ';
export const REESTABLISHED_PREFIX = 'Connection re-established: ';
const CATEGORY = 'connection';

/** The core's error text carried by a settled call: a rejection, or a failed run's `error`. */
function errorText(settlement: CommandSettlement): string | undefined {
  if (!settlement.ok) return typeof settlement.error === 'string' ? settlement.error : undefined;
  const value = settlement.value as { status?: unknown; error?: unknown } | null;
  if (value && value.status === 'error' && typeof value.error === 'string') return value.error;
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
  const text = errorText(settlement);

  if (text?.startsWith(LOST_PREFIX)) {
    if (!wasLost) addEntry('error', `Connection to ${serverName(serverId)} lost`, text, CATEGORY);
    state.setConnectionLost(serverId, text);
    return;
  }
  if (text?.startsWith(REESTABLISHED_PREFIX)) {
    if (!wasLost) addEntry('error', `Connection to ${serverName(serverId)} lost`, text, CATEGORY);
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
