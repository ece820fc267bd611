import { describe, expect, it, vi } from 'vitest';
import type { CommandArgs, ConnectRequest } from '../../api';
import { useServerStore } from '../../stores/useServerStore';
import { installFakeBridge, render, screen, waitFor, within } from '../../test-utils';
import { ServerDialog } from './ServerDialog';

const FINGERPRINT = 'SHA256:Y2FmZWJhYmVjYWZlYmFiZWNhZmViYWJlY2FmZWJhYg';
const connected = { success: true, serverVersion: 'PostgreSQL 15' };
const unknownKey = {
  success: false,
  serverVersion: '',
  error: `Connection failed: SSH host key of the bastion jump:2222 is not known yet: its fingerprint is ${FINGERPRINT}`,
  errorKind: 'hostKeyUnknown',
  hostKeyFingerprint: FINGERPRINT,
};

const requestOf = (args: CommandArgs) => args.request as ConnectRequest;

function renderDialog() {
  const onClose = vi.fn();
  return { ...render(<ServerDialog isOpen onClose={onClose} />), onClose };
}

/** Fills a new server behind the bastion jump:2222 that logs in with a password. */
async function fillTunnelledServer(user: ReturnType<typeof render>['user']) {
  await user.type(screen.getByLabelText('Connection Name'), 'Behind');
  await user.click(screen.getByRole('switch', { name: /SSH tunnel/ }));
  await user.type(screen.getByLabelText('SSH host'), 'jump');
  await user.clear(screen.getByLabelText('SSH port'));
  await user.type(screen.getByLabelText('SSH port'), '2222');
  await user.type(screen.getByLabelText('SSH user'), 'ops');
  await user.click(screen.getByRole('radio', { name: 'Password' }));
  await user.type(screen.getByLabelText('SSH password'), 's3cret-ssh');
}

describe('ServerDialog: SSH tunnel', () => {
  it('asks once about an unknown host key, connects again trusting it, and keeps the secret out of storage', async () => {
    const bridge = installFakeBridge({ store_credential: () => null });
    bridge.on('db_connect', (args) => (requestOf(args).ssh?.trustFingerprint === FINGERPRINT ? connected : unknownKey));
    const { user, onClose } = renderDialog();
    await fillTunnelledServer(user);
    await user.click(screen.getByLabelText('Save SSH password'));
    await user.click(screen.getByRole('button', { name: 'Connect' }));

    expect(await screen.findByTestId('host-key-fingerprint')).toHaveTextContent(FINGERPRINT);
    expect(bridge.callsOf('db_connect')).toHaveLength(1);
    expect(requestOf(bridge.callsOf('db_connect')[0]).ssh).toEqual({
      host: 'jump',
      port: 2222,
      username: 'ops',
      auth: 'password',
      secret: 's3cret-ssh',
    });
    await user.click(screen.getByRole('button', { name: 'Trust and connect' }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bridge.callsOf('db_connect')).toHaveLength(2);
    const [server] = useServerStore.getState().servers;
    expect(server.ssh).toMatchObject({ host: 'jump', port: 2222, username: 'ops', auth: 'password' });
    await waitFor(() =>
      expect(bridge.callsOf('store_credential')).toEqual([
        { serviceKey: `ssh:${server.id}`, account: 'ssh ops@jump:2222', secret: 's3cret-ssh' },
      ]),
    );
    await waitFor(() => expect(useServerStore.getState().servers[0].ssh?.hasStoredSecret).toBe(true));
    expect(JSON.stringify(window.localStorage)).not.toContain('s3cret-ssh');
  });

  it('connects no further when the key is not trusted', async () => {
    const bridge = installFakeBridge({ db_connect: () => unknownKey });
    const { user, onClose } = renderDialog();
    await fillTunnelledServer(user);
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    const question = await screen.findByTestId('host-key-question');
    await user.click(within(question).getByRole('button', { name: 'Cancel' }));

    expect(await screen.findByText(unknownKey.error)).toBeInTheDocument();
    expect(bridge.callsOf('db_connect')).toHaveLength(1);
    expect(screen.queryByTestId('host-key-question')).not.toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ['sshAuth', 'SSH authentication', 'Connection failed: SSH authentication failed: ops@jump:2222 refused the password'],
    ['forwarding', 'Forwarding', 'Connection failed: SSH: the bastion jump:2222 did not open a channel to localhost:5432'],
    ['postgres', 'PostgreSQL', 'Connection failed: password authentication failed for user "postgres"'],
  ])('says which step of a test failed (%s)', async (errorKind, label, error) => {
    installFakeBridge({ db_test_connection: () => ({ success: false, latencyMs: 3, error, errorKind }) });
    const { user } = renderDialog();
    await fillTunnelledServer(user);
    await user.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText(`Failed at: ${label}`)).toBeInTheDocument();
    expect(screen.getByText(error)).toBeInTheDocument();
  });

  it('sends no tunnel when the section is off', async () => {
    const bridge = installFakeBridge({ db_test_connection: () => ({ success: true, latencyMs: 1 }) });
    const { user } = renderDialog();
    await user.click(screen.getByRole('button', { name: 'Test Connection' }));
    await waitFor(() => expect(bridge.callsOf('db_test_connection')).toHaveLength(1));
    expect(requestOf(bridge.callsOf('db_test_connection')[0]).ssh).toBeUndefined();
  });
});
