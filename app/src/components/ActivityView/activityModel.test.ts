import { describe, expect, it } from 'vitest';
import type { ActivitySession } from '../../api';
import { buildBlockingTree, filterRows, sessionRow, sortRows, type BlockingNode, type SessionSort } from './activityModel';

const session = (pid: number, extra: Partial<ActivitySession> = {}): ActivitySession => ({ pid, own: false, ...extra });

/** A tree as nested [pid, children] pairs; a cycle's end reads "pid!". */
function shape(nodes: BlockingNode[]): unknown[] {
  return nodes.map((node) => (node.cycle ? `${node.pid}!` : node.children.length ? [node.pid, shape(node.children)] : node.pid));
}

describe('who blocks whom', () => {
  it.each<[string, ActivitySession[], unknown[]]>([
    ['nothing waits', [session(1), session(2, { state: 'active' })], []],
    [
      'a chain: the root first, each waiter under the one it waits on',
      [session(30, { blockedBy: [20] }), session(20, { blockedBy: [10] }), session(10), session(40)],
      [[10, [[20, [30]]]]],
    ],
    [
      'two roots, one holding up two sessions, and a session waiting on both roots',
      [session(5), session(6, { blockedBy: [5] }), session(7, { blockedBy: [5, 9] }), session(9), session(8, { blockedBy: [9] })],
      [
        [5, [6, 7]],
        [9, [7, 8]],
      ],
    ],
    [
      'a blocker missing from the list is still a root',
      [session(12, { blockedBy: [99] })],
      [[99, [12]]],
    ],
    [
      'sessions waiting on one another start from the lowest pid and stop where the pid comes back',
      [session(3, { blockedBy: [4] }), session(4, { blockedBy: [3] }), session(2, { blockedBy: [4] })],
      [[3, [[4, [2, '3!']]]]],
    ],
  ])('%s', (_case, sessions, expected) => {
    expect(shape(buildBlockingTree(sessions))).toEqual(expected);
  });

  it('keeps the listed session on each line and null for one that is not listed', () => {
    const [root] = buildBlockingTree([session(12, { user: 'bob', blockedBy: [99] })]);
    expect(root.session).toBeNull();
    expect(root.children[0].session).toMatchObject({ pid: 12, user: 'bob' });
  });
});

describe('session rows', () => {
  const takenAt = 1000;
  it.each<[string, Partial<ActivitySession>, ReturnType<typeof sessionRow>['flag'], number | null]>([
    ['an active statement past a minute', { state: 'active', queryStart: 900, transactionStart: 900 }, 'long-running', 100],
    ['an active statement under a minute', { state: 'active', queryStart: 950 }, null, 50],
    ['an idle transaction open past a minute', { state: 'idle in transaction', queryStart: 990, transactionStart: 930 }, 'long-transaction', null],
    ['an idle transaction open briefly', { state: 'idle in transaction', transactionStart: 990 }, null, null],
    ['an aborted transaction, however young', { state: 'idle in transaction (aborted)', transactionStart: 999 }, 'aborted', null],
    ['an idle session long after its last statement', { state: 'idle', queryStart: 10 }, null, null],
  ])('%s', (_case, fields, flag, duration) => {
    const row = sessionRow(session(1, fields), takenAt);
    expect({ flag: row.flag, duration: row.duration }).toEqual({ flag, duration });
  });

  const rows = [
    session(30, { user: 'carol', state: 'active', queryStart: 990, query: 'SELECT\n  pg_sleep(60)' }),
    session(10, { user: 'alice', state: 'idle', application: 'Billing', query: 'COMMIT' }),
    session(20, { user: 'Bob', state: 'active', queryStart: 900, blockedBy: [10], waitEventType: 'Lock', waitEvent: 'transactionid' }),
    session(40, { backendType: 'checkpointer' }),
  ].map((s) => sessionRow(s, takenAt));
  const pids = (list: typeof rows) => list.map((row) => row.session.pid);

  it.each<[SessionSort | null, number[]]>([
    [null, [10, 20, 30, 40]],
    [{ column: 'user', dir: 'asc' }, [10, 20, 30, 40]],
    [{ column: 'user', dir: 'desc' }, [30, 20, 10, 40]],
    [{ column: 'duration', dir: 'desc' }, [20, 30, 10, 40]],
    [{ column: 'duration', dir: 'asc' }, [30, 20, 10, 40]],
    [{ column: 'pid', dir: 'desc' }, [40, 30, 20, 10]],
  ])('sorted by %o: empty values last either way, case aside', (sort, expected) => {
    expect(pids(sortRows(rows, sort))).toEqual(expected);
  });

  it.each<[string, number[]]>([
    ['', [30, 10, 20, 40]],
    ['BILLING', [10]],
    ['pg_sleep', [30]],
    ['waiting for pid 10', [20]],
    ['lock: transactionid', [20]],
    ['checkpointer', [40]],
    ['20', [20]],
    ['nobody', []],
  ])('filtered by "%s" over every column', (text, expected) => {
    expect(pids(filterRows(rows, text))).toEqual(expected);
  });
});
