import { describe, expect, it, vi } from 'vitest';
import { activityLogStore } from '../../stores/activityLogStore';
import { useServerStore } from '../../stores/useServerStore';
import { installFakeBridge } from '../../test-utils';
import { connectFromTree } from './connectServer';
import { connectLaunchServer } from './launchConnect';

const connected = { success: true, serverVersion: 'PostgreSQL 15' };
const settings = { host: '127.0.0.1', port: 5433, username: 'demo', database: 'demo', sslMode: 'disable' as const };
const logLines = () => activityLogStore.getState().entries.map((e) => `${e.level}: ${e.message}`);
const statusOf = (id: string) => useServerStore.getState().connectionStates[id];

function registered(hasStoredCredential?: boolean): string {
  const id = useServerStore.getState().addServer({ name: 'Demo', ...settings });
  if (hasStoredCredential !== undefined) useServerStore.getState().updateServer(id, { hasStoredCredential });
  return id;
}

describe('connect from the tree', () => {
  it('uses the stored password without the dialog', async () => {
    const id = registered(true);
    const bridge = installFakeBridge({ get_credential: () => ({ secret: 'pw' }), db_connect: () => connected });
    const openDialog = vi.fn();
    await connectFromTree(id, openDialog);
    expect(openDialog).not.toHaveBeenCalled();
    expect(bridge.callsOf('db_connect')).toEqual([{ request: { ...settings, password: 'pw', serverId: id } }]);
    expect(statusOf(id).status).toBe('connected');
    expect(logLines()).toEqual([
      'info: Connecting to 127.0.0.1:5433/demo as demo',
      'info: Using stored credentials',
      'info: Connected to Demo (127.0.0.1:5433/demo)',
    ]);
    expect(JSON.stringify(activityLogStore.getState().entries)).not.toContain('pw"');
  });

  it.each([
    ['no stored password: the dialog, nothing called', undefined, {}, undefined],
    [
      'the keyring has lost it: flag cleared, status error, dialog',
      true,
      { get_credential: () => { throw { code: 'not_found', message: 'No password is stored under x' }; } },
      { status: 'error', errorMessage: 'Stored password not found' },
    ],
    [
      'the stored password is refused: status error, dialog',
      true,
      { get_credential: () => ({ secret: 'old' }), db_connect: () => ({ success: false, serverVersion: '', error: 'password authentication failed' }) },
      { status: 'error', errorMessage: 'password authentication failed' },
    ],
  ])('%s', async (_case, stored, handlers, status) => {
    const id = registered(stored);
    installFakeBridge(handlers as Parameters<typeof installFakeBridge>[0]);
    const openDialog = vi.fn();
    await connectFromTree(id, openDialog);
    expect(openDialog).toHaveBeenCalledWith(id);
    expect(statusOf(id)).toEqual(status === undefined ? undefined : { serverId: id, ...status });
    const flag = status?.errorMessage === 'Stored password not found' ? false : stored;
    expect(useServerStore.getState().getServerById(id)?.hasStoredCredential).toBe(flag);
  });
});

describe('the server named on the command line', () => {
  it('is registered once and connected with no password, so libpq finds its own', async () => {
    const bridge = installFakeBridge({ db_connect: () => connected });
    const openDialog = vi.fn();
    await connectLaunchServer(settings, openDialog);
    const [server] = useServerStore.getState().servers;
    expect(server).toMatchObject({ name: 'demo on 127.0.0.1:5433', ...settings });
    expect(bridge.callsOf('db_connect')).toEqual([{ request: { ...settings, password: '', serverId: server.id } }]);
    expect(statusOf(server.id).status).toBe('connected');

    // The next start finds it registered (it is not connected yet after a restart).
    useServerStore.setState({ connectionStates: {} });
    await connectLaunchServer(settings, openDialog);
    expect(useServerStore.getState().servers).toHaveLength(1);
    expect(bridge.callsOf('db_connect')).toHaveLength(2);
    expect(openDialog).not.toHaveBeenCalled();
  });

  it('reuses a server with the same settings, with its stored password, and opens the dialog when refused', async () => {
    const id = registered(true);
    const bridge = installFakeBridge({
      get_credential: () => ({ secret: 'pw' }),
      db_connect: () => ({ success: false, serverVersion: '', error: 'fe_sendauth: no password supplied' }),
    });
    const openDialog = vi.fn();
    await connectLaunchServer(settings, openDialog);
    expect(useServerStore.getState().servers).toHaveLength(1);
    expect(bridge.callsOf('db_connect')[0]).toMatchObject({ request: { password: 'pw', serverId: id } });
    expect(openDialog).toHaveBeenCalledWith(id);
  });

  it('a server that differs in any setting is another server', async () => {
    registered();
    installFakeBridge({ db_connect: () => connected });
    await connectLaunchServer({ ...settings, sslMode: 'require' }, vi.fn());
    expect(useServerStore.getState().servers).toHaveLength(2);
  });
});
