// Connecting a registered server without the dialog: from the tree with its stored password,
// or at start for the server named on the command line, where libpq finds the password itself
// (PGPASSWORD, ~/.pgpass) when none is passed.
import {
  credentialVault,
  dbConnect,
  isVaultNotFound,
  passwordServiceKey,
  sshSecretServiceKey,
  type ConnectRequest,
} from '../../api';
import { sshRequest } from './sshRequest';
import { activityLogStore } from '../../stores/activityLogStore';
import { useServerStore, type ServerConfig } from '../../stores/useServerStore';
import { coreFailureText, ownErrorText } from '../failureReason';

const CATEGORY = 'connection';

export type PasswordSource = 'vault' | 'libpq';

function log(level: 'info' | 'warning' | 'error', message: string, durationMs?: number): void {
  activityLogStore.getState().addEntry(level, message, undefined, CATEGORY, durationMs);
}

function request(server: ServerConfig, password: string, sshSecret: string): ConnectRequest {
  const connect: ConnectRequest = {
    host: server.host,
    port: server.port,
    username: server.username,
    password,
    database: server.database,
    sslMode: server.sslMode,
    serverId: server.id,
  };
  if (server.ssh) connect.ssh = sshRequest(server.ssh, sshSecret);
  return connect;
}

/**
 * The tunnel's stored passphrase or password ('' when the login needs none), or null when it
 * needs one that is not stored: the dialog then asks for it.
 */
async function storedSshSecret(server: ServerConfig): Promise<string | null> {
  if (!server.ssh || server.ssh.auth === 'agent') return '';
  if (!server.ssh.hasStoredSecret) return server.ssh.auth === 'keyFile' ? '' : null;
  try {
    return (await credentialVault.get(sshSecretServiceKey(server.id))).secret;
  } catch (error) {
    const text = isVaultNotFound(error) ? 'Stored SSH secret not found' : failureText(error);
    useServerStore.getState().updateConnectionStatus(server.id, 'error', text);
    log('warning', `Connection failed: ${text}`);
    return null;
  }
}

function endpoint(server: ServerConfig): string {
  const target = `${server.host}:${server.port}/${server.database}`;
  return server.ssh ? `${target} via ${server.ssh.username}@${server.ssh.host}:${server.ssh.port}` : target;
}

function failureText(error: unknown): string {
  return coreFailureText(error) ?? ownErrorText(error) ?? 'Connection failed';
}

/** The stored password, or null when the vault has none or cannot be asked (logged). */
async function storedPassword(server: ServerConfig): Promise<string | null> {
  try {
    return (await credentialVault.get(passwordServiceKey(server.id))).secret;
  } catch (error) {
    if (isVaultNotFound(error)) {
      useServerStore.getState().updateServer(server.id, { hasStoredCredential: false });
      useServerStore.getState().updateConnectionStatus(server.id, 'error', 'Stored password not found');
      log('warning', 'Connection failed: stored password not found');
    } else {
      const text = failureText(error);
      useServerStore.getState().updateConnectionStatus(server.id, 'error', text);
      log('error', `Connection error: ${text}`);
    }
    return null;
  }
}

/**
 * Connects the server, moving its status through "connecting" to "connected" or "error" and
 * logging each step as the dialog does. Resolves true once connected; false when the caller
 * should open the dialog so the user can type a password or fix the settings.
 */
export async function connectRegistered(serverId: string, source: PasswordSource): Promise<boolean> {
  const server = useServerStore.getState().getServerById(serverId);
  if (!server) return false;
  const servers = useServerStore.getState();
  servers.updateConnectionStatus(serverId, 'connecting');
  const started = Date.now();
  log('info', `Connecting to ${endpoint(server)} as ${server.username}`);

  let password = '';
  if (source === 'vault') {
    const stored = await storedPassword(server);
    if (stored === null) return false;
    password = stored;
    log('info', 'Using stored credentials');
  }
  const sshSecret = await storedSshSecret(server);
  if (sshSecret === null) return false;
  try {
    const result = await dbConnect(request(server, password, sshSecret));
    const durationMs = Date.now() - started;
    if (!result.success) {
      useServerStore.getState().updateConnectionStatus(serverId, 'error', result.error);
      log('error', `Connection failed: ${result.error}`, durationMs);
      return false;
    }
    useServerStore.getState().setActiveServer(serverId);
    useServerStore.getState().updateConnectionStatus(serverId, 'connected');
    log('info', `Connected to ${server.name} (${endpoint(server)})`, durationMs);
    return true;
  } catch (error) {
    const text = failureText(error);
    useServerStore.getState().updateConnectionStatus(serverId, 'error', text);
    log('error', `Connection error: ${text}`, Date.now() - started);
    return false;
  }
}

/**
 * "Connect" in the tree: a server with a stored password connects at once; one without, or
 * whose stored password did not work, opens the dialog.
 */
export async function connectFromTree(serverId: string, openDialog: (serverId: string) => void): Promise<void> {
  const server = useServerStore.getState().getServerById(serverId);
  if (!server?.hasStoredCredential) {
    openDialog(serverId);
    return;
  }
  if (!(await connectRegistered(serverId, 'vault'))) openDialog(serverId);
}
