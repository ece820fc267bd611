// The server dialog's form: its initial values and the request it turns into.
import type { ConnectRequest, SshAuth, SslMode } from '../../api';
import { sshRequest } from '../../lib/connect/sshRequest';
import type { NewServer, ServerConfig, SshSettings } from '../../stores/useServerStore';

export const DEFAULT_PORT = 5432;
export const DEFAULT_SSH_PORT = 22;

export interface ServerForm {
  name: string;
  host: string;
  /** What the number field holds: a number, or "" once emptied. */
  port: number | string;
  username: string;
  password: string;
  database: string;
  sslMode: SslMode;
  savePassword: boolean;
  hasStoredPassword: boolean;
  passwordChanged: boolean;
  /** The SSH tunnel section: used when `sshEnabled`. */
  sshEnabled: boolean;
  sshHost: string;
  sshPort: number | string;
  sshUsername: string;
  sshAuth: SshAuth;
  sshKeyFile: string;
  /** The key's passphrase or the SSH password, as typed. */
  sshSecret: string;
  saveSshSecret: boolean;
  hasStoredSshSecret: boolean;
  sshSecretChanged: boolean;
}

export const ADD_MODE_FORM: ServerForm = {
  name: '',
  host: 'localhost',
  port: DEFAULT_PORT,
  username: 'postgres',
  password: '',
  database: 'postgres',
  sslMode: 'prefer',
  savePassword: false,
  hasStoredPassword: false,
  passwordChanged: false,
  sshEnabled: false,
  sshHost: '',
  sshPort: DEFAULT_SSH_PORT,
  sshUsername: '',
  sshAuth: 'agent',
  sshKeyFile: '',
  sshSecret: '',
  saveSshSecret: false,
  hasStoredSshSecret: false,
  sshSecretChanged: false,
};

/** Edit mode starts from the record; a missing field takes its add-mode value. */
export function initialForm(server: ServerConfig | undefined): ServerForm {
  if (!server) return ADD_MODE_FORM;
  return {
    ...ADD_MODE_FORM,
    name: server.name ?? ADD_MODE_FORM.name,
    host: server.host ?? ADD_MODE_FORM.host,
    port: server.port ?? ADD_MODE_FORM.port,
    username: server.username ?? ADD_MODE_FORM.username,
    database: server.database ?? ADD_MODE_FORM.database,
    sslMode: server.sslMode ?? ADD_MODE_FORM.sslMode,
    hasStoredPassword: server.hasStoredCredential ?? false,
    ...sshFormFields(server.ssh),
  };
}

function sshFormFields(ssh: SshSettings | undefined): Partial<ServerForm> {
  if (!ssh) return {};
  return {
    sshEnabled: true,
    sshHost: ssh.host,
    sshPort: ssh.port,
    sshUsername: ssh.username,
    sshAuth: ssh.auth,
    sshKeyFile: ssh.keyFile ?? '',
    hasStoredSshSecret: ssh.hasStoredSecret ?? false,
  };
}

/** Whether the tunnel's login needs a secret: a password always, a key file when it has a passphrase. */
export function sshUsesSecret(form: ServerForm): boolean {
  return form.sshEnabled && form.sshAuth !== 'agent';
}

/** A port field that holds no number (an emptied field) means the default port. */
export function effectivePort(port: number | string): number {
  const value = typeof port === 'number' ? port : Number.parseInt(port, 10);
  return Number.isFinite(value) ? value : DEFAULT_PORT;
}

function effectiveSshPort(port: number | string): number {
  const value = typeof port === 'number' ? port : Number.parseInt(port, 10);
  return Number.isFinite(value) ? value : DEFAULT_SSH_PORT;
}

/** The tunnel part of the server record (never its secret); undefined without a tunnel. */
export function sshFields(form: ServerForm): SshSettings | undefined {
  if (!form.sshEnabled) return undefined;
  const ssh: SshSettings = {
    host: form.sshHost,
    port: effectiveSshPort(form.sshPort),
    username: form.sshUsername,
    auth: form.sshAuth,
  };
  if (form.sshAuth === 'keyFile') ssh.keyFile = form.sshKeyFile;
  if (form.hasStoredSshSecret && !form.sshSecretChanged && sshUsesSecret(form)) ssh.hasStoredSecret = true;
  return ssh;
}

/** The fields of the server record that the form edits. */
export function serverFields(form: ServerForm): NewServer {
  return {
    name: form.name,
    host: form.host,
    port: effectivePort(form.port),
    username: form.username,
    database: form.database,
    sslMode: form.sslMode,
    ssh: sshFields(form),
  };
}

export interface TunnelSecrets {
  /** The SSH passphrase or password. */
  sshSecret: string;
  /** The bastion's host key the user accepted just now. */
  trustFingerprint?: string;
}

export function connectRequest(
  form: ServerForm,
  password: string,
  serverId?: string,
  tunnel: TunnelSecrets = { sshSecret: '' },
): ConnectRequest {
  const request: ConnectRequest = {
    host: form.host,
    port: effectivePort(form.port),
    username: form.username,
    password,
    database: form.database,
    sslMode: form.sslMode,
  };
  if (serverId !== undefined) request.serverId = serverId;
  const ssh = sshFields(form);
  if (ssh) request.ssh = sshRequest(ssh, tunnel.sshSecret, tunnel.trustFingerprint);
  return request;
}

export function endpoint(form: ServerForm): string {
  const target = `${form.host}:${effectivePort(form.port)}/${form.database}`;
  return form.sshEnabled ? `${target} via ${form.sshUsername}@${form.sshHost}:${effectiveSshPort(form.sshPort)}` : target;
}
