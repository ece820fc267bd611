import { describe, expect, it, vi } from 'vitest';
import { activityLogStore } from '../../stores/activityLogStore';
import { useNoticeStore } from '../../stores/useNoticeStore';
import { useServerStore, type ServerConfig } from '../../stores/useServerStore';
import { installFakeBridge, rejectsAsUnknown, render, screen, waitFor } from '../../test-utils';
import { KEYRING_PROMPT_NOTICE_MS } from './connectionSequences';
import { SSL_MODE_NOTES, ServerDialog } from './ServerDialog';

const servers = () => useServerStore.getState().servers;
const statusOf = (id: string) => useServerStore.getState().connectionStates[id];
const logLines = () => activityLogStore.getState().entries.map((e) => `${e.level}: ${e.message}`);

function renderDialog(editServerId?: string) {
  const onClose = vi.fn();
  const view = render(<ServerDialog isOpen onClose={onClose} editServerId={editServerId} />);
  return { ...view, onClose };
}

function registered(changes: Partial<ServerConfig> = {}): string {
  const id = useServerStore.getState().addServer({
    name: 'Prod',
    host: 'db.internal',
    port: 6543,
    username: 'app',
    database: 'shop',
    sslMode: 'require',
  });
  if (Object.keys(changes).length > 0) useServerStore.getState().updateServer(id, changes);
  return id;
}

const connected = { success: true, serverVersion: 'PostgreSQL 15' };

describe('ServerDialog: connect', () => {
  it('refuses a blank name without registering or calling anything', async () => {
    const bridge = installFakeBridge();
    const { user } = renderDialog();
    await user.type(screen.getByLabelText('Connection Name'), '   ');
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    expect(await screen.findByText('Please enter a name for this server')).toBeInTheDocument();
    expect(servers()).toEqual([]);
    expect(bridge.calls.filter((call) => call.cmd !== 'get_storage_status')).toEqual([]);
    expect(logLines()).toEqual([]);
  });

  it('keeps a server whose first connect failed, shows the core text and reuses the record on retry', async () => {
    const bridge = installFakeBridge({
      db_connect: () => ({ success: false, serverVersion: '', error: 'password authentication failed' }),
    });
    const { user, onClose } = renderDialog();
    await user.type(screen.getByLabelText('Connection Name'), 'Local');
    await user.type(screen.getByLabelText('Password'), 'pw');
    await user.click(screen.getByRole('button', { name: 'Connect' }));

    expect(await screen.findByText('password authentication failed')).toBeInTheDocument();
    const [server] = servers();
    expect(server).toMatchObject({ name: 'Local', host: 'localhost', port: 5432, username: 'postgres' });
    expect(statusOf(server.id)).toMatchObject({ status: 'error', errorMessage: 'password authentication failed' });
    expect(bridge.callsOf('db_connect')).toEqual([
      {
        request: {
          host: 'localhost',
          port: 5432,
          username: 'postgres',
          password: 'pw',
          database: 'postgres',
          sslMode: 'prefer',
          serverId: server.id,
        },
      },
    ]);
    expect(logLines()).toEqual([
      'info: Connecting to localhost:5432/postgres as postgres',
      'error: Connection failed: password authentication failed',
    ]);
    expect(onClose).not.toHaveBeenCalled();

    bridge.on('db_connect', () => connected);
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(servers()).toHaveLength(1);
    expect(statusOf(server.id).status).toBe('connected');
    expect(useServerStore.getState().activeServerId).toBe(server.id);
  });

  it.each([
    ['a rejected call (core error string)', () => Promise.reject('No connection'), 'Connection failed', undefined],
    ['a thrown error object', () => Promise.reject(new Error('bridge down')), 'bridge down', expect.stringContaining('bridge down')],
  ])('reports %s', async (_case, handler, text, details) => {
    installFakeBridge({ db_connect: handler });
    const { user } = renderDialog();
    await user.type(screen.getByLabelText('Connection Name'), 'X');
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(statusOf(servers()[0].id)).toMatchObject({ status: 'error', errorMessage: text });
    const last = activityLogStore.getState().entries.at(-1)!;
    expect(last).toMatchObject({ level: 'error', message: `Connection error: ${text}`, category: 'connection' });
    expect(last.details).toEqual(details);
    expect(last.durationMs).toEqual(expect.any(Number));
  });

  it('connects on port 5432 when the port field was emptied', async () => {
    const bridge = installFakeBridge({ db_connect: () => connected });
    const { user } = renderDialog();
    await user.type(screen.getByLabelText('Connection Name'), 'Local');
    await user.clear(screen.getByLabelText('Port'));
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(bridge.callsOf('db_connect')).toHaveLength(1));
    expect(bridge.callsOf('db_connect')[0]).toMatchObject({ request: { port: 5432 } });
    await waitFor(() => expect(servers()[0].port).toBe(5432));
  });

  it('says what each SSL mode protects against and connects with the chosen verifying mode', async () => {
    const bridge = installFakeBridge({ db_connect: () => connected });
    const { user } = renderDialog();
    expect(screen.getByText(SSL_MODE_NOTES.prefer)).toBeInTheDocument();
    await user.type(screen.getByLabelText('Connection Name'), 'Checked');
    await user.click(screen.getAllByLabelText('SSL Mode')[0]);
    await user.click(await screen.findByRole('option', { name: 'Verify Full' }));
    expect(screen.getByText(SSL_MODE_NOTES['verify-full'])).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(bridge.callsOf('db_connect')).toHaveLength(1));
    expect(bridge.callsOf('db_connect')[0]).toMatchObject({ request: { sslMode: 'verify-full' } });
    await waitFor(() => expect(servers()[0].sslMode).toBe('verify-full'));
  });

  it('connects in edit mode with "Save password" although the vault refuses, keeping the edited host', async () => {
    const id = registered();
    const bridge = installFakeBridge({
      db_connect: () => connected,
      store_credential: rejectsAsUnknown('store_credential'),
    });
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, onClose } = renderDialog(id);
    expect(screen.getByText('Edit Server')).toBeInTheDocument();
    const host = screen.getByLabelText('Host');
    await user.clear(host);
    await user.type(host, 'db2.internal');
    await user.type(screen.getByLabelText('Password'), 'pw');
    await user.click(screen.getByLabelText('Save password'));
    await user.click(screen.getByRole('button', { name: 'Connect' }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bridge.callsOf('store_credential')).toEqual([
      { serviceKey: `database:postgres:${id}`, account: 'app@db2.internal:6543/shop', secret: 'pw' },
    ]);
    expect(useServerStore.getState().getServerById(id)).toMatchObject({ host: 'db2.internal' });
    expect(useServerStore.getState().getServerById(id)).not.toHaveProperty('hasStoredCredential');
    expect(statusOf(id).status).toBe('connected');
    // The keyring is written after the connection is open; its refusal is told in a notice.
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith('Failed to store password:', expect.objectContaining({ message: 'Command store_credential not found' })));
    expect(logLines()).toEqual([
      'info: Connecting to db2.internal:6543/shop as app',
      'info: Connected to Prod (db2.internal:6543/shop)',
      'warning: Failed to store password in secure storage',
    ]);
    expect(useNoticeStore.getState().notices).toEqual([
      expect.objectContaining({ level: 'warning', title: 'Password not saved', text: expect.stringContaining('Command store_credential not found') }),
    ]);
    expect(localStorage.getItem('vantora-connections')).not.toContain('pw');
  });

  it('stores a typed password in the keyring and marks the record', async () => {
    const id = registered();
    const bridge = installFakeBridge({ db_connect: () => connected, store_credential: () => null });
    const { user, onClose } = renderDialog(id);
    await user.type(screen.getByLabelText('Password'), 's3cret');
    await user.click(screen.getByLabelText('Save password'));
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bridge.callsOf('store_credential')).toEqual([
      { serviceKey: `database:postgres:${id}`, account: 'app@db.internal:6543/shop', secret: 's3cret' },
    ]);
    await waitFor(() => expect(useServerStore.getState().getServerById(id)).toMatchObject({ hasStoredCredential: true }));
    expect(logLines()).toContain('info: Password stored securely');
    expect(localStorage.getItem('vantora-connections')).not.toContain('s3cret');
  });

  it.each([
    ['the core says none runs', () => ({ available: false, backend: 'secret-service', reason: 'No system keyring (Secret Service) is available: no bus' })],
    ['the status cannot be asked', () => { throw 'Command get_storage_status not found'; }],
  ])('without a keyring ("%s") "Save password" is disabled with its reason and nothing is stored', async (_case, status) => {
    const bridge = installFakeBridge({ get_storage_status: status, db_connect: () => connected });
    const { user, onClose } = renderDialog();
    await user.type(screen.getByLabelText('Connection Name'), 'Local');
    await user.type(screen.getByLabelText('Password'), 'pw');
    expect(await screen.findByText('No system keyring (Secret Service) is running, so passwords cannot be saved.')).toBeInTheDocument();
    expect(screen.getByLabelText('Save password')).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bridge.callsOf('store_credential')).toEqual([]);
    expect(servers()[0]).not.toHaveProperty('hasStoredCredential');
  });

  it('leaves the record unchanged when a connect in edit mode fails', async () => {
    const id = registered();
    installFakeBridge({ db_connect: () => ({ success: false, serverVersion: '', error: 'nope' }) });
    const { user } = renderDialog(id);
    await user.clear(screen.getByLabelText('Host'));
    await user.type(screen.getByLabelText('Host'), 'elsewhere');
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    expect(await screen.findByText('nope')).toBeInTheDocument();
    expect(useServerStore.getState().getServerById(id)?.host).toBe('db.internal');
  });

  describe('with a stored password', () => {
    it.each([
      [
        'the vault reports it missing',
        () => Promise.reject({ code: 'not_found', message: 'no secret' }),
        'Stored password not found. Please enter a new password.',
        'Stored password not found',
        'warning: Connection failed: stored password not found',
      ],
      [
        'the vault does not exist',
        rejectsAsUnknown('get_credential'),
        'Connection failed',
        'Connection failed',
        'error: Connection error: Connection failed',
      ],
    ])('fails when %s', async (_case, vault, shown, status, logged) => {
      const id = registered({ hasStoredCredential: true });
      const bridge = installFakeBridge({ get_credential: vault });
      const { user } = renderDialog(id);
      expect(screen.getByText('Stored')).toBeInTheDocument();
      await user.click(screen.getByRole('button', { name: 'Connect' }));
      expect(await screen.findByText(shown)).toBeInTheDocument();
      expect(statusOf(id)).toMatchObject({ status: 'error', errorMessage: status });
      expect(logLines().at(-1)).toBe(logged);
      expect(bridge.callsOf('get_credential')).toEqual([{ serviceKey: `database:postgres:${id}` }]);
    });

    it('uses the vault’s secret, and "Change" brings the password field back', async () => {
      const id = registered({ hasStoredCredential: true });
      const bridge = installFakeBridge({ get_credential: () => ({ secret: 'kept' }), db_connect: () => connected });
      const { user, onClose } = renderDialog(id);
      await user.click(screen.getByRole('button', { name: 'Connect' }));
      await waitFor(() => expect(onClose).toHaveBeenCalled());
      expect(bridge.callsOf('db_connect')[0]).toMatchObject({ request: { password: 'kept', serverId: id } });
      expect(logLines()).toContain('info: Using stored credentials');

      await user.click(screen.getByRole('button', { name: 'Change' }));
      expect(screen.getByLabelText('Password')).toBeInTheDocument();
    });
  });
});

describe('ServerDialog: test connection', () => {
  it('shows the latency, logs it and changes no store', async () => {
    const bridge = installFakeBridge({ db_test_connection: () => ({ success: true, latencyMs: 12 }) });
    const { user } = renderDialog();
    await user.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText('Connection successful (12ms)')).toBeInTheDocument();
    expect(bridge.callsOf('db_test_connection')).toEqual([
      { request: { host: 'localhost', port: 5432, username: 'postgres', password: '', database: 'postgres', sslMode: 'prefer' } },
    ]);
    expect(servers()).toEqual([]);
    expect(localStorage.getItem('vantora-connections')).toBeNull();
    expect(logLines()).toEqual([
      'info: Testing connection to localhost:5432/postgres',
      'info: Connection test successful (12ms)',
    ]);
  });

  it.each([
    ['answered with a failure', () => ({ success: false, latencyMs: 3, error: 'timeout expired' }), 'timeout expired', 'warning: Connection test failed: timeout expired'],
    ['rejected', () => Promise.reject('Command db_test_connection not found'), 'Test failed', 'error: Connection test error: Test failed'],
  ])('reports a test %s', async (_case, handler, shown, logged) => {
    installFakeBridge({ db_test_connection: handler });
    const { user } = renderDialog();
    await user.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(logLines().at(-1)).toBe(logged);
  });

  it('fails with "Test failed" in edit mode with a stored password and no vault', async () => {
    const id = registered({ hasStoredCredential: true });
    installFakeBridge({ get_credential: rejectsAsUnknown('get_credential') });
    const { user } = renderDialog(id);
    await user.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText('Test failed')).toBeInTheDocument();
    expect(statusOf(id)).toBeUndefined();
  });
});

describe('ServerDialog: a pasted connection URI', () => {
  it.each(['Connection URI', 'Host'])('pasted into %s fills the fields, and Connect sends them', async (field) => {
    const bridge = installFakeBridge({ db_connect: () => connected });
    const { user } = renderDialog();
    await user.clear(screen.getByLabelText(field));
    await user.click(screen.getByLabelText(field));
    await user.paste('postgresql://ann%40corp:p%2Fw@[::1]:6000/sales?sslmode=require');
    expect(screen.getByLabelText('Host')).toHaveValue('::1');
    expect(screen.getByLabelText('Connection Name')).toHaveValue('::1');
    expect(screen.getByLabelText('Username')).toHaveValue('ann@corp');
    expect(screen.getByLabelText('Default database')).toHaveValue('sales');
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() =>
      expect(bridge.callsOf('db_connect')[0]).toMatchObject({
        request: { host: '::1', port: 6000, username: 'ann@corp', password: 'p/w', database: 'sales', sslMode: 'require' },
      }),
    );
  });

  it('a URI that does not read says why and fills nothing', async () => {
    installFakeBridge();
    const { user } = renderDialog();
    await user.click(screen.getByLabelText('Connection URI'));
    await user.paste('postgresql://h:70000/db');
    expect(screen.getByText('"70000" is not a port (1 to 65535)')).toBeInTheDocument();
    expect(screen.getByLabelText('Host')).toHaveValue('localhost');
  });
});

describe('ServerDialog: a keyring that holds the write', () => {
  it('connects at once; a notice says the keyring waits and goes once the password is stored', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const id = registered();
      let answer: (value: null) => void = () => {};
      installFakeBridge({ db_connect: () => connected, store_credential: () => new Promise<null>((resolve) => (answer = resolve)) });
      const { user, onClose } = renderDialog(id);
      await user.type(screen.getByLabelText('Password'), 'pw');
      await user.click(screen.getByLabelText('Save password'));
      await user.click(screen.getByRole('button', { name: 'Connect' }));
      await waitFor(() => expect(onClose).toHaveBeenCalled());
      expect(statusOf(id).status).toBe('connected');
      expect(useNoticeStore.getState().notices).toEqual([]);
      await vi.advanceTimersByTimeAsync(KEYRING_PROMPT_NOTICE_MS);
      expect(useNoticeStore.getState().notices).toEqual([expect.objectContaining({ title: 'Waiting for the keyring' })]);
      answer(null);
      await waitFor(() => expect(useNoticeStore.getState().notices).toEqual([]));
      expect(useServerStore.getState().getServerById(id)).toMatchObject({ hasStoredCredential: true });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('ServerDialog: opened for a registered server', () => {
  it.each([
    ['without a saved password', {}, undefined, 'No password is saved for this server: enter it to connect.'],
    ['after a failed connect', { hasStoredCredential: true }, 'Stored password not found', 'The last connect failed: Stored password not found'],
    ['with a saved password', { hasStoredCredential: true }, undefined, null],
  ] as const)('%s says why it asks', (_case, changes, failure, note) => {
    installFakeBridge();
    const id = registered(changes);
    if (failure) useServerStore.getState().updateConnectionStatus(id, 'error', failure);
    renderDialog(id);
    if (note === null) expect(screen.queryByTestId('dialog-opening-note')).not.toBeInTheDocument();
    else expect(screen.getByTestId('dialog-opening-note')).toHaveTextContent(note);
  });
});
