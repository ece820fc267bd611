import { beforeEach, describe, expect, it } from 'vitest';
import type { CommandSettlement } from '../api/commandObserver';
import { CommandFailure } from '../lib/failureReason';
import { createActivityLogStore } from './activityLogStore';
import { handleSettlement } from './connectionHealth';
import { useServerStore } from './useServerStore';

const SERVER = 'server-1';

function settle(partial: Partial<CommandSettlement> & { ok: boolean }, serverId: string = SERVER): CommandSettlement {
  return { cmd: 'db_list_schemas', args: { serverId }, ...partial } as CommandSettlement;
}

describe('connection health', () => {
  beforeEach(() => {
    useServerStore.setState({ servers: [], connectionStates: {} });
    useServerStore.getState().updateConnectionStatus(SERVER, 'connected');
  });

  it('marks the server lost once, then healed by its next answer, logging both', () => {
    const log = createActivityLogStore('test');
    const lost = 'Connection lost: db error: FATAL: terminating connection due to administrator command';
    handleSettlement(settle({ ok: false, error: new CommandFailure('connection_lost', lost) }), log);
    handleSettlement(settle({ ok: false, error: new CommandFailure('connection_lost', lost) }), log);
    expect(useServerStore.getState().connectionStates[SERVER]?.lostMessage).toBe(lost);
    expect(useServerStore.getState().connectionStates[SERVER]?.status).toBe('connected');

    handleSettlement(settle({ ok: true, value: { schemas: [] } }), log);
    expect(useServerStore.getState().connectionStates[SERVER]?.lostMessage).toBeUndefined();
    expect(log.getState().entries.map((entry) => [entry.level, entry.message])).toEqual([
      ['error', `Connection to ${SERVER} lost`],
      ['info', `Reconnected to ${SERVER}`],
    ]);
  });

  it.each([
    ['a run lost with its session', { ok: true, value: { status: 'error', errorCode: 'connection_lost', error: 'server closed the connection' } }, true],
    ['a run that did not run after reconnecting', {
      ok: true,
      value: { status: 'error', errorCode: 'reconnected', error: 'Connection re-established: the statement did not run, because ...' },
    }, false],
    ['an ordinary query failure', { ok: true, value: { status: 'error', errorCode: 'query_failed', error: 'Query failed: db error: ERROR: x' } }, false],
    // The kind decides, never the words.
    ['a query failure whose text reads like a loss', {
      ok: true,
      value: { status: 'error', errorCode: 'query_failed', error: 'Connection lost: a message the user raised' },
    }, false],
    ['a rejection of another kind', { ok: false, error: new CommandFailure('not_connected', "No connection found for server 'server-1'") }, false],
    ['a rejection lost with its session', { ok: false, error: new CommandFailure('connection_lost', 'Connection lost: x') }, true],
    ['an error of the page itself', { ok: false, error: new Error('Connection lost: not from the core') }, false],
  ] as const)('%s', (_name, settlement, staysLost) => {
    const log = createActivityLogStore('test');
    handleSettlement(settle(settlement as CommandSettlement), log);
    expect(useServerStore.getState().connectionStates[SERVER]?.lostMessage !== undefined).toBe(staysLost);
  });

  it('logs the loss and the reconnect when a run reports both at once', () => {
    const log = createActivityLogStore('test');
    const text = 'Connection re-established: the statement did not run, because the earlier connection was lost (x)';
    handleSettlement(settle({ ok: true, value: { status: 'error', errorCode: 'reconnected', error: text } }), log);
    expect(log.getState().entries.map((entry) => entry.level)).toEqual(['error', 'info']);
  });

  it('ignores servers that are not connected and calls without a server', () => {
    const log = createActivityLogStore('test');
    const lost = new CommandFailure('connection_lost', 'Connection lost: x');
    handleSettlement(settle({ ok: false, error: lost }, 'other'), log);
    handleSettlement({ cmd: 'db_cancel_query', args: {}, ok: false, error: lost }, log);
    expect(log.getState().entries).toEqual([]);
  });
});
