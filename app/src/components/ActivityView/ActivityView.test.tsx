import { describe, expect, it } from 'vitest';
import type { ServerActivityResponse, SignalBackendResponse } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import { installFakeBridge, render, screen, waitFor, within } from '../../test-utils';
import { clockTime } from './SessionsPanel';
import { ActivityView } from './ActivityView';

const S = 'srv';
const TAKEN_AT = 1_700_000_000;

const activity: ServerActivityResponse = {
  takenAt: TAKEN_AT,
  sessions: [
    {
      pid: 10,
      user: 'alice',
      database: 'shop',
      state: 'idle in transaction',
      query: 'UPDATE orders SET total = 0\nWHERE id = 1',
      transactionStart: TAKEN_AT - 300,
      own: false,
    },
    {
      pid: 20,
      user: 'bob',
      database: 'shop',
      state: 'active',
      query: 'DELETE FROM orders WHERE id = 1',
      queryStart: TAKEN_AT - 5,
      waitEventType: 'Lock',
      waitEvent: 'transactionid',
      blockedBy: [10],
      waitingFor: { lockType: 'transactionid', mode: 'ShareLock' },
      own: false,
    },
    { pid: 30, user: 'carol', database: 'shop', state: 'active', query: 'SELECT pg_sleep(600)', queryStart: TAKEN_AT - 90, own: false },
  ],
};

const rowOf = (pid: number) => document.querySelector(`tbody tr[data-pid="${pid}"]`) as HTMLElement;

describe('ActivityView', () => {
  it('shows who blocks whom above every session, with long runners and open transactions marked', async () => {
    installFakeBridge({ db_server_activity: () => activity });
    const { user } = render(<ActivityView serverId={S} tabId="tab-1" />);
    expect(await screen.findByText(`as of ${clockTime(TAKEN_AT)}`)).toBeInTheDocument();

    const tree = screen.getByRole('region', { name: 'Lock waits' });
    const root = tree.querySelector('li[data-pid="10"]') as HTMLElement;
    expect([...root.firstElementChild!.children].map((part) => part.textContent)).toEqual([
      'pid 10',
      'alice',
      'idle in transaction',
      'transaction open 5 min 00 s',
      'UPDATE orders SET total = 0',
      'CancelTerminate',
    ]);
    expect(within(root).getByText('waits for ShareLock (transactionid)').closest('li')).toHaveAttribute('data-pid', '20');

    expect(rowOf(20)).toHaveTextContent('waiting for pid 10');
    expect(rowOf(10)).toHaveAttribute('data-flag', 'long-transaction');
    expect(rowOf(10)).toHaveTextContent('long transaction');
    expect(rowOf(30)).toHaveAttribute('data-flag', 'long-running');
    expect(rowOf(30)).toHaveTextContent('1 min 30 s');
    expect(rowOf(20)).not.toHaveAttribute('data-flag');

    await user.click(within(rowOf(10)).getByRole('button', { name: 'UPDATE orders SET total = 0 WHERE id = 1' }));
    expect(screen.getByLabelText('Statement of pid 10').textContent).toBe('UPDATE orders SET total = 0\nWHERE id = 1');
    expect(screen.getByRole('button', { name: 'Copy' })).toBeInTheDocument();
  });

  it('says so when nothing waits for a lock', async () => {
    installFakeBridge({ db_server_activity: () => ({ takenAt: TAKEN_AT, sessions: [activity.sessions[2]] }) });
    render(<ActivityView serverId={S} tabId="tab-1" />);
    expect(await screen.findByText('No session is waiting for a lock')).toBeInTheDocument();
  });

  it.each<[string, 'Cancel' | 'Terminate', SignalBackendResponse | string, { level: string; message: string; details: string }, string]>([
    [
      'a terminated session',
      'Terminate',
      { success: true },
      { level: 'info', message: 'Terminated pid 10', details: 'pid 10 (alice on shop)\n\nUPDATE orders SET total = 0\nWHERE id = 1' },
      'Terminated pid 10',
    ],
    [
      'a cancel the server refuses',
      'Cancel',
      { success: false, error: 'permission denied to cancel query' },
      { level: 'error', message: 'Failed to cancel pid 10', details: 'permission denied to cancel query' },
      'permission denied to cancel query',
    ],
    [
      'a signal that cannot reach the server',
      'Terminate',
      "No connection found for server 'srv'",
      { level: 'error', message: 'Failed to terminate pid 10', details: "No connection found for server 'srv'" },
      "No connection found for server 'srv'",
    ],
  ])('asks before signalling and reports %s', async (_case, action, answer, logged, shown) => {
    const bridge = installFakeBridge({
      db_server_activity: () => activity,
      db_signal_backend: () => {
        if (typeof answer === 'string') throw answer;
        return answer;
      },
    });
    const { user } = render(<ActivityView serverId={S} tabId="tab-1" />);
    await screen.findByText(`as of ${clockTime(TAKEN_AT)}`);

    // From the blocking tree's root line.
    const rootLine = screen.getByRole('region', { name: 'Lock waits' }).querySelector('li[data-pid="10"] > div') as HTMLElement;
    const ask = async () => {
      await user.click(within(rootLine).getByRole('button', { name: `${action} pid 10` }));
      return screen.findByRole('dialog');
    };
    const keep = action === 'Cancel' ? "Don't cancel" : "Don't terminate";
    await user.click(within(await ask()).getByRole('button', { name: keep }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(bridge.callsOf('db_signal_backend')).toEqual([]);

    const dialog = await ask();
    expect(dialog).toHaveTextContent('pid 10 (alice on shop)');
    expect(dialog).toHaveTextContent('UPDATE orders SET total = 0 WHERE id = 1');
    const refreshesBefore = bridge.callsOf('db_server_activity').length;
    await user.click(within(dialog).getByRole('button', { name: action === 'Cancel' ? 'Cancel statement' : 'Terminate session' }));

    expect(await screen.findByRole('status')).toHaveTextContent(shown);
    expect(bridge.callsOf('db_signal_backend')).toEqual([{ serverId: S, pid: 10, signal: action.toLowerCase() }]);
    expect(activityLogStore.getState().entries.map(({ level, message, details }) => ({ level, message, details }))).toEqual([logged]);
    await waitFor(() => expect(bridge.callsOf('db_server_activity').length).toBeGreaterThan(refreshesBefore));
  });
});
