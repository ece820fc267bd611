// Each query tab runs in a server session of its own (its id is the tab's). Closing the tab, or
// disconnecting its server, ends that session and rolls back a transaction left open in it, so
// the user is asked first; the core is the one that knows the session's state.
import { dbCloseSession, dbSessionStatus, type SessionStatus } from '../api';
import { useServerStore } from './useServerStore';
import { useTabRunStore } from './useTabRunStore';
import type { WorkspaceTab } from './useTabStore';

/** What ending a session would throw away: an open (or failed) transaction, or a running statement. */
export type OpenWork = 'inTransaction' | 'failed' | 'active';

const UNSAVED_PROMPT = 'You have unsaved changes. Close anyway?';

function isConnected(serverId: string): boolean {
  return useServerStore.getState().connectionStates[serverId]?.status === 'connected';
}

export function serverName(serverId: string): string {
  return useServerStore.getState().getServerById(serverId)?.name ?? serverId;
}

/** Only a query tab of a connected server can have a session on the server. */
export function mayHaveSession(tab: WorkspaceTab): boolean {
  return tab.type === 'query' && isConnected(tab.serverId);
}

function openWorkOf(status: SessionStatus | null): OpenWork | null {
  return status === 'inTransaction' || status === 'failed' || status === 'active' ? status : null;
}

/**
 * The open work in the tab's session, as the core reports it. When the core cannot be asked,
 * what the tab itself knows stands in: a run still outstanding, or its last run's state.
 */
export async function openWorkIn(tab: WorkspaceTab): Promise<OpenWork | null> {
  if (!mayHaveSession(tab)) return null;
  try {
    return openWorkOf((await dbSessionStatus(tab.serverId, tab.id)).transactionStatus);
  } catch (failure) {
    console.error('Failed to read the session state of a query tab:', failure);
    const run = useTabRunStore.getState().runs[tab.id];
    return run?.running ? 'active' : openWorkOf(run?.transactionStatus ?? null);
  }
}

/** The question to ask before closing the tab, or null when nothing would be lost. */
export function closeQuestion(tab: WorkspaceTab, work: OpenWork | null): string | null {
  if (work === null) return tab.isDirty ? UNSAVED_PROMPT : null;
  const session =
    work === 'active'
      ? 'A statement is still running in this tab. Close it and cancel?'
      : `This tab has an open transaction on ${serverName(tab.serverId)}. Close it and roll the transaction back?`;
  return tab.isDirty ? `You have unsaved changes. ${session}` : session;
}

/** Ends a closed tab's session (rolling back what is open in it); a failure is only logged. */
export function endSession(tab: WorkspaceTab): void {
  if (!mayHaveSession(tab)) return;
  dbCloseSession(tab.serverId, tab.id).catch((failure: unknown) => console.error('Failed to close the session of a query tab:', failure));
}

/** The query tabs among `tabs` whose sessions hold open work, asked of the core together. */
export async function tabsWithOpenWork(tabs: readonly WorkspaceTab[]): Promise<WorkspaceTab[]> {
  const work = await Promise.all(tabs.map(openWorkIn));
  return tabs.filter((_, index) => work[index] !== null);
}

export function disconnectQuestion(serverId: string, busyTabs: number): string {
  return `${busyTabs} tab(s) of ${serverName(serverId)} have an open transaction. Disconnect and roll back?`;
}
