// What the Activity view derives from one snapshot of the server's sessions: each row's ages and
// markings, the order and filter of the table, and who blocks whom.
import type { ActivitySession, LockRequest } from '../../api';

/** Past this many seconds a running statement, or an idle open transaction, is marked. */
export const LONG_SECONDS = 60;

export type SessionFlag = 'long-running' | 'long-transaction' | 'aborted';

export const FLAG_LABELS: Record<SessionFlag, string> = {
  'long-running': 'long running',
  'long-transaction': 'long transaction',
  aborted: 'aborted',
};

export interface SessionRow {
  session: ActivitySession;
  /** Seconds the current statement has run; only for an active session. */
  duration: number | null;
  /** Seconds since its transaction began; null outside a transaction. */
  transactionAge: number | null;
  flag: SessionFlag | null;
  /** The statement on one line (runs of white space as one space). */
  statement: string;
  /** "type: event", or the type alone. */
  wait: string;
  /** "waiting for pid 12", "waiting for pids 12, 14", or empty. */
  waitingFor: string;
}

const ageAt = (takenAt: number, since: number | undefined) => (since === undefined ? null : Math.max(0, takenAt - since));

/** "waiting for pid 12" for the pids that hold up a session waiting on a lock. */
export function waitingForText(blockedBy: readonly number[] | undefined): string {
  if (!blockedBy || blockedBy.length === 0) return '';
  return blockedBy.length === 1 ? `waiting for pid ${blockedBy[0]}` : `waiting for pids ${blockedBy.join(', ')}`;
}

/** Ages are measured against the snapshot's own clock, so the client's clock plays no part. */
export function sessionRow(session: ActivitySession, takenAt: number): SessionRow {
  const state = session.state ?? '';
  const duration = state === 'active' ? ageAt(takenAt, session.queryStart) : null;
  const transactionAge = ageAt(takenAt, session.transactionStart);
  let flag: SessionFlag | null = null;
  if (state === 'idle in transaction (aborted)') flag = 'aborted';
  else if (state.startsWith('idle in transaction') && (transactionAge ?? 0) > LONG_SECONDS) flag = 'long-transaction';
  else if (duration !== null && duration > LONG_SECONDS) flag = 'long-running';
  const type = session.waitEventType;
  const wait = type && session.waitEvent ? `${type}: ${session.waitEvent}` : (type ?? session.waitEvent ?? '');
  return {
    session,
    duration,
    transactionAge,
    flag,
    statement: (session.query ?? '').replace(/\s+/g, ' ').trim(),
    wait,
    waitingFor: waitingForText(session.blockedBy),
  };
}

/** The first line of a statement that holds anything but white space. */
export function firstLine(query: string | undefined): string {
  return (query ?? '').split('\n').find((line) => line.trim() !== '')?.trim() ?? '';
}

/** "RowExclusiveLock on shop.orders", or the lock's type where it names no relation. */
export function lockText(lock: LockRequest | undefined): string {
  if (!lock) return '';
  return lock.relation ? `${lock.mode} on ${lock.relation}` : `${lock.mode} (${lock.lockType})`;
}

/** "0.4 s", "12.3 s", "4 min 05 s", "2 h 13 min", "3 d 4 h". */
export function formatSeconds(seconds: number): string {
  if (seconds < 60) return `${seconds.toFixed(1)} s`;
  const whole = Math.floor(seconds);
  if (whole < 3600) return `${Math.floor(whole / 60)} min ${String(whole % 60).padStart(2, '0')} s`;
  if (whole < 86400) return `${Math.floor(whole / 3600)} h ${Math.floor((whole % 3600) / 60)} min`;
  return `${Math.floor(whole / 86400)} d ${Math.floor((whole % 86400) / 3600)} h`;
}

export type SessionColumn =
  | 'pid'
  | 'user'
  | 'database'
  | 'application'
  | 'clientAddress'
  | 'state'
  | 'statement'
  | 'duration'
  | 'transactionAge'
  | 'wait'
  | 'backendType';

export interface SessionSort {
  column: SessionColumn;
  dir: 'asc' | 'desc';
}

function sortValue(row: SessionRow, column: SessionColumn): string | number | null {
  switch (column) {
    case 'pid':
      return row.session.pid;
    case 'duration':
      return row.duration;
    case 'transactionAge':
      return row.transactionAge;
    case 'statement':
      return row.statement || null;
    case 'wait':
      return row.wait || null;
    default:
      return row.session[column] ?? null;
  }
}

/**
 * Rows in the order asked for: numbers by value, texts alphabetically (case aside); empty values
 * stay last in either direction, and ties keep pid order.
 */
export function sortRows(rows: readonly SessionRow[], sort: SessionSort | null): SessionRow[] {
  const byPid = (a: SessionRow, b: SessionRow) => a.session.pid - b.session.pid;
  if (!sort) return [...rows].sort(byPid);
  const sign = sort.dir === 'asc' ? 1 : -1;
  return [...rows].sort((a, b) => {
    const x = sortValue(a, sort.column);
    const y = sortValue(b, sort.column);
    if (x === null || y === null) return x === y ? byPid(a, b) : x === null ? 1 : -1;
    const order = typeof x === 'number' && typeof y === 'number' ? x - y : String(x).localeCompare(String(y), undefined, { sensitivity: 'base' });
    return order === 0 ? byPid(a, b) : sign * order;
  });
}

/** Rows where any shown value (the whole statement included) holds `text`, case aside. */
export function filterRows(rows: readonly SessionRow[], text: string): SessionRow[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...rows];
  return rows.filter((row) => {
    const { session } = row;
    const fields = [
      String(session.pid),
      session.user,
      session.database,
      session.application,
      session.clientAddress,
      session.state,
      session.query,
      session.backendType,
      row.wait,
      row.waitingFor,
      row.flag && FLAG_LABELS[row.flag],
    ];
    return fields.some((field) => field?.toLowerCase().includes(needle));
  });
}

/** Ascending, descending, then the server's order. */
export function nextSort(current: SessionSort | null, column: SessionColumn): SessionSort | null {
  if (current?.column !== column) return { column, dir: 'asc' };
  return current.dir === 'asc' ? { column, dir: 'desc' } : null;
}

export interface BlockingNode {
  pid: number;
  /** Null for a blocker that is not in the list (a hidden session of this tool, a prepared transaction). */
  session: ActivitySession | null;
  /** The sessions waiting for a lock this one holds or waits ahead of them for. */
  children: BlockingNode[];
  /** The pid appears higher up on its own branch: the sessions wait on one another. */
  cycle: boolean;
}

/**
 * Who blocks whom: the root blockers (sessions that hold others up and wait for no one) first,
 * each with the sessions waiting on it nested below, and so on down. A session held up by two
 * others appears under both. Sessions that only wait on one another (a deadlock the server has
 * not broken yet) have no root: each such group starts from the lowest pid among them that holds
 * others up, and a pid met again on its own branch ends that branch.
 */
export function buildBlockingTree(sessions: readonly ActivitySession[]): BlockingNode[] {
  const byPid = new Map(sessions.map((session) => [session.pid, session]));
  const waiters = new Map<number, number[]>();
  for (const session of sessions) {
    for (const blocker of new Set(session.blockedBy ?? [])) {
      if (blocker === session.pid) continue;
      const list = waiters.get(blocker) ?? [];
      list.push(session.pid);
      waiters.set(blocker, list);
    }
  }
  const isWaiting = (pid: number) => (byPid.get(pid)?.blockedBy ?? []).some((blocker) => blocker !== pid);
  const placed = new Set<number>();
  const grow = (pid: number, above: ReadonlySet<number>): BlockingNode => {
    const session = byPid.get(pid) ?? null;
    placed.add(pid);
    if (above.has(pid)) return { pid, session, children: [], cycle: true };
    const path = new Set(above).add(pid);
    const children = [...(waiters.get(pid) ?? [])].sort((a, b) => a - b).map((waiter) => grow(waiter, path));
    return { pid, session, children, cycle: false };
  };
  const none = new Set<number>();
  const roots = [...waiters.keys()].filter((pid) => !isWaiting(pid)).sort((a, b) => a - b);
  const tree = roots.map((pid) => grow(pid, none));
  const waitingBlockers = [...waiters.keys()].filter(isWaiting).sort((a, b) => a - b);
  for (const pid of waitingBlockers) if (!placed.has(pid)) tree.push(grow(pid, none));
  return tree;
}
