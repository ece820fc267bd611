// What Test Connection and Connect do, step by step, between the awaited calls.
import {
  credentialAccount,
  credentialVault,
  dbConnect,
  dbTestConnection,
  isVaultNotFound,
  passwordServiceKey,
  sshCredentialAccount,
  sshSecretServiceKey,
  type ConnectResponse,
  type TestConnectionResponse,
} from '../../api';
import type { ActivityLog, LogOptions } from '../../stores/activityLogStore';
import { useNoticeStore } from '../../stores/useNoticeStore';
import { useServerStore } from '../../stores/useServerStore';
import { connectRequest, endpoint, serverFields, sshUsesSecret, type ServerForm, type TunnelSecrets } from './serverForm';
import { coreFailureText, ownErrorText } from '../../lib/failureReason';

export const STORED_PASSWORD_MISSING = 'Stored password not found. Please enter a new password.';
export const STORED_SSH_SECRET_MISSING = 'The stored SSH passphrase or password was not found. Please enter it again.';
export const NAME_REQUIRED = 'Please enter a name for this server';

const CATEGORY = 'connection';

export interface SequenceContext {
  form: ServerForm;
  /** The edited server; absent in add mode. */
  editServerId?: string;
  log: Pick<ActivityLog, 'info' | 'warning' | 'error'>;
  setError: (text: string | null) => void;
  /**
   * Asks once whether to trust the bastion's unknown host key (its SHA256 fingerprint); resolves
   * true to trust it and connect again.
   */
  confirmHostKey: (fingerprint: string) => Promise<boolean>;
}

class StoredPasswordMissing {}
class StoredSshSecretMissing {}

/** The password to use: the typed one, else the vault's when it is asked to supply it. */
async function resolvePassword(
  form: ServerForm,
  serverId: string | undefined,
  useVault: boolean,
): Promise<{ password: string; fromVault: boolean }> {
  if (form.password !== '' || !useVault || serverId === undefined) return { password: form.password, fromVault: false };
  try {
    const stored = await credentialVault.get(passwordServiceKey(serverId));
    return { password: stored.secret, fromVault: true };
  } catch (error) {
    if (isVaultNotFound(error)) throw new StoredPasswordMissing();
    throw error;
  }
}

/** The tunnel's secret: the typed one, else the vault's when one is stored and not being changed. */
async function resolveSshSecret(form: ServerForm, serverId: string | undefined): Promise<string> {
  if (!sshUsesSecret(form) || form.sshSecret !== '') return form.sshSecret;
  if (!form.hasStoredSshSecret || form.sshSecretChanged || serverId === undefined) return '';
  try {
    return (await credentialVault.get(sshSecretServiceKey(serverId))).secret;
  } catch (error) {
    if (isVaultNotFound(error)) throw new StoredSshSecretMissing();
    throw error;
  }
}

/**
 * Runs `attempt`; when the bastion's host key is unknown, asks the user once and, on trust,
 * runs it again accepting exactly that key.
 */
async function withHostKeyCheck<T extends ConnectResponse | TestConnectionResponse>(
  ctx: SequenceContext,
  attempt: (tunnel: TunnelSecrets) => Promise<T>,
  sshSecret: string,
): Promise<T> {
  const first = await attempt({ sshSecret });
  if (first.success || first.errorKind !== 'hostKeyUnknown' || first.hostKeyFingerprint === undefined) return first;
  const fingerprint = first.hostKeyFingerprint;
  ctx.log.info(`The SSH host key of ${ctx.form.sshHost} is not known yet (${fingerprint})`, { category: CATEGORY });
  if (!(await ctx.confirmHostKey(fingerprint))) return first;
  ctx.log.info(`Trusting the SSH host key ${fingerprint}`, { category: CATEGORY });
  return attempt({ sshSecret, trustFingerprint: fingerprint });
}

function failureText(error: unknown, fallback: string): string {
  return ownErrorText(error) ?? fallback;
}

function failureOptions(error: unknown, durationMs: number): LogOptions {
  const options: LogOptions = { category: CATEGORY, durationMs };
  if (ownErrorText(error) !== undefined && error instanceof Error && error.stack) options.details = error.stack;
  return options;
}

export async function runConnectionTest(
  ctx: SequenceContext,
  showResult: (result: TestConnectionResponse | null) => void,
): Promise<void> {
  const { form, editServerId, log, setError } = ctx;
  setError(null);
  showResult(null);
  const started = Date.now();
  log.info(`Testing connection to ${endpoint(form)}`, { category: CATEGORY });
  try {
    const { password } = await resolvePassword(form, editServerId, form.hasStoredPassword);
    const sshSecret = await resolveSshSecret(form, editServerId);
    const result = await withHostKeyCheck(
      ctx,
      (tunnel) => dbTestConnection(connectRequest(form, password, undefined, tunnel)),
      sshSecret,
    );
    showResult(result);
    const durationMs = Date.now() - started;
    if (result.success) {
      log.info(`Connection test successful (${result.latencyMs}ms)`, { category: CATEGORY, durationMs });
    } else {
      log.warning(`Connection test failed: ${result.error}`, { category: CATEGORY, durationMs });
    }
  } catch (error) {
    if (error instanceof StoredPasswordMissing) {
      setError(STORED_PASSWORD_MISSING);
      log.warning('Connection test failed: stored password not found', { category: CATEGORY });
      return;
    }
    if (error instanceof StoredSshSecretMissing) {
      setError(STORED_SSH_SECRET_MISSING);
      log.warning('Connection test failed: stored SSH secret not found', { category: CATEGORY });
      return;
    }
    const text = failureText(error, 'Test failed');
    setError(text);
    log.error(`Connection test error: ${text}`, failureOptions(error, Date.now() - started));
  }
}

/**
 * Registers (add mode) and connects a server. `reuseId` is the record that an earlier failed
 * attempt of this dialog session created; it is reused rather than registering a duplicate.
 */
export async function runConnect(
  ctx: SequenceContext,
  reuseId: string | undefined,
  onRegistered: (serverId: string) => void,
  onConnected: () => void,
): Promise<void> {
  const { form, editServerId, log, setError } = ctx;
  if (form.name.trim() === '') {
    setError(NAME_REQUIRED);
    return;
  }
  const servers = useServerStore.getState();
  const fields = serverFields(form);
  let serverId = editServerId;
  if (serverId === undefined) {
    if (reuseId !== undefined && servers.getServerById(reuseId)) {
      serverId = reuseId;
      servers.updateServer(serverId, fields);
    } else {
      serverId = servers.addServer(fields);
    }
    onRegistered(serverId);
  }

  setError(null);
  servers.updateConnectionStatus(serverId, 'connecting');
  const started = Date.now();
  log.info(`Connecting to ${endpoint(form)} as ${form.username}`, { category: CATEGORY });
  try {
    const useVault = form.hasStoredPassword && !form.passwordChanged;
    const { password, fromVault } = await resolvePassword(form, serverId, useVault);
    if (fromVault) log.info('Using stored credentials', { category: CATEGORY });

    const sshSecret = await resolveSshSecret(form, serverId);
    const connectingId = serverId;
    const result = await withHostKeyCheck(
      ctx,
      (tunnel) => dbConnect(connectRequest(form, password, connectingId, tunnel)),
      sshSecret,
    );
    const durationMs = Date.now() - started;
    if (!result.success) {
      setError(result.error ?? 'Connection failed');
      useServerStore.getState().updateConnectionStatus(serverId, 'error', result.error);
      log.error(`Connection failed: ${result.error}`, { category: CATEGORY, durationMs });
      return;
    }

    rememberServer(ctx, serverId);
    const store = useServerStore.getState();
    store.setActiveServer(serverId);
    store.updateConnectionStatus(serverId, 'connected');
    log.info(`Connected to ${form.name} (${endpoint(form)})`, { category: CATEGORY, durationMs: Date.now() - started });
    onConnected();
  } catch (error) {
    if (error instanceof StoredPasswordMissing) {
      setError(STORED_PASSWORD_MISSING);
      useServerStore.getState().updateConnectionStatus(serverId, 'error', 'Stored password not found');
      log.warning('Connection failed: stored password not found', { category: CATEGORY });
      return;
    }
    if (error instanceof StoredSshSecretMissing) {
      setError(STORED_SSH_SECRET_MISSING);
      useServerStore.getState().updateConnectionStatus(serverId, 'error', 'Stored SSH secret not found');
      log.warning('Connection failed: stored SSH secret not found', { category: CATEGORY });
      return;
    }
    const text = failureText(error, 'Connection failed');
    setError(text);
    useServerStore.getState().updateConnectionStatus(serverId, 'error', text);
    log.error(`Connection error: ${text}`, failureOptions(error, Date.now() - started));
  }
}

/** How long a keyring write may take before the user is told it waits (a prompt of the keyring). */
export const KEYRING_PROMPT_NOTICE_MS = 3000;

/**
 * After a successful connect: write the edited fields back, and store the password when asked to.
 * The keyring is written in the background, so the connection never waits for it (a keyring may
 * hold the write for minutes behind a prompt); a wait and a failure are told in a notice.
 */
function rememberServer(ctx: SequenceContext, serverId: string): void {
  const { form, editServerId } = ctx;
  const fields = serverFields(form);
  if (editServerId !== undefined) useServerStore.getState().updateServer(serverId, fields);
  if (form.savePassword && form.password !== '') void storePassword(ctx, serverId);
  if (sshUsesSecret(form) && form.saveSshSecret && form.sshSecret !== '') void storeSshSecret(ctx, serverId);
}

/** The tunnel's passphrase or password to the keyring, under a key of its own (never local storage). */
async function storeSshSecret(ctx: SequenceContext, serverId: string): Promise<void> {
  const { form, log } = ctx;
  try {
    const account = sshCredentialAccount(form.sshUsername, form.sshHost, form.sshPort);
    await credentialVault.store(sshSecretServiceKey(serverId), account, form.sshSecret);
    const ssh = useServerStore.getState().getServerById(serverId)?.ssh;
    if (ssh) useServerStore.getState().updateServer(serverId, { ssh: { ...ssh, hasStoredSecret: true } });
    log.info('SSH secret stored securely', { category: CATEGORY });
  } catch (error) {
    const reason = failureText(error, coreFailureText(error) ?? 'the keyring refused it');
    log.warning('Failed to store the SSH secret in secure storage', { category: CATEGORY, details: reason });
    useNoticeStore.getState().show({
      level: 'warning',
      title: 'SSH secret not saved',
      text: `The SSH passphrase or password of "${form.name}" could not be saved in the system keyring (${reason}). The connection is open; the next connect asks for it again.`,
    });
  }
}

async function storePassword(ctx: SequenceContext, serverId: string): Promise<void> {
  const { form, log } = ctx;
  const fields = serverFields(form);
  const notices = useNoticeStore.getState();
  let pendingNotice: number | undefined;
  const waiting = setTimeout(() => {
    pendingNotice = notices.show({
      level: 'info',
      title: 'Waiting for the keyring',
      text: `Saving the password of "${form.name}" waits for the system keyring: answer its prompt (it may be behind this window). The connection is open meanwhile.`,
    });
  }, KEYRING_PROMPT_NOTICE_MS);
  try {
    const account = credentialAccount(fields.username, fields.host, fields.port, fields.database);
    await credentialVault.store(passwordServiceKey(serverId), account, form.password);
    useServerStore.getState().updateServer(serverId, { hasStoredCredential: true });
    log.info('Password stored securely', { category: CATEGORY });
  } catch (error) {
    console.error('Failed to store password:', error);
    const reason = failureText(error, coreFailureText(error) ?? 'the keyring refused it');
    log.warning('Failed to store password in secure storage', { category: CATEGORY, details: reason });
    notices.show({
      level: 'warning',
      title: 'Password not saved',
      text: `The password of "${form.name}" could not be saved in the system keyring (${reason}). The connection is open; the next connect asks for the password again.`,
    });
  } finally {
    clearTimeout(waiting);
    if (pendingNotice !== undefined) useNoticeStore.getState().dismiss(pendingNotice);
  }
}
