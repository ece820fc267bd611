// Each query tab runs in a server session of its own (its id is the tab's). Closing the tab, or
// disconnecting its server, ends that session and rolls back a transaction left open in it, so
// the user is asked first; the core is the one that knows the session's state. A tab's session is
// in the tab's database; switching the tab to another database ends it the same way.
import { dbCloseSession, dbSessionStatus, type SessionStatus } from '../api';
import { useServerStore } from './useServerStore';
import { useTabRunStore } from './useTabRunStore';
import { useTabStore, type WorkspaceTab } from './useTabStore';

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
    return openWorkOf((await dbSessionStatus(tab.serverId, tab.id, tab.database)).transactionStatus);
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
  void closeSessionOf(tab);
}

async function closeSessionOf(tab: WorkspaceTab): Promise<void> {
  if (!mayHaveSession(tab)) return;
  await dbCloseSession(tab.serverId, tab.id, tab.database).catch((failure: unknown) =>
    console.error('Failed to close the session of a query tab:', failure),
  );
}

/** The database a tab works in, by name: its own, else its server's default one. */
export function tabDatabaseName(tab: WorkspaceTab): string {
  return tab.database ?? useServerStore.getState().getServerById(tab.serverId)?.database ?? '';
}

export function switchQuestion(tab: WorkspaceTab, work: OpenWork, target: string): string {
  return work === 'active'
    ? `A statement is still running in this tab. Cancel it and switch to ${target}?`
    : `This tab has an open transaction in ${tabDatabaseName(tab)}. Roll it back and switch to ${target}?`;
}

/**
 * Moves a query tab to another database of its server: its session there opens on the next run.
 * Open work in the old session is asked about first (false when the user keeps it), then that
 * session ends. Picking the server's default database stores the tab as the default's.
 */
export async function switchTabDatabase(tab: WorkspaceTab, target: string): Promise<boolean> {
  if (target === tabDatabaseName(tab)) return true;
  const work = await openWorkIn(tab);
  if (work !== null && !window.confirm(switchQuestion(tab, work, target))) return false;
  await closeSessionOf(tab);
  const defaultDatabase = useServerStore.getState().getServerById(tab.serverId)?.database;
  useTabStore.getState().setTabDatabase(tab.id, target === defaultDatabase ? undefined : target);
  useTabRunStore.getState().setTransactionStatus(tab.id, null);
  return true;
}

/** The query tabs among `tabs` whose sessions hold open work, asked of the core together. */
export async function tabsWithOpenWork(tabs: readonly WorkspaceTab[]): Promise<WorkspaceTab[]> {
  const work = await Promise.all(tabs.map(openWorkIn));
  return tabs.filter((_, index) => work[index] !== null);
}

export function disconnectQuestion(serverId: string, busyTabs: number): string {
  return `${busyTabs} tab(s) of ${serverName(serverId)} have an open transaction. Disconnect and roll back?`;
}
