// Wrappers of the credential-vault commands: passwords in the desktop's Secret Service. A
// missing secret rejects with the code not_found; every other failure with its own code.
import { failureCode } from '../lib/failureReason';
import { invokeCommand } from './bridge';

export interface StoredCredential {
  secret: string;
}

/** Whether the desktop's Secret Service can keep passwords; `reason` says why not. */
export interface VaultStatus {
  available: boolean;
  backend: string;
  reason?: string;
}

export function isVaultNotFound(error: unknown): boolean {
  return failureCode(error) === 'not_found';
}

/** Service key under which a server's password is kept. */
export function passwordServiceKey(serverId: string): string {
  return `database:postgres:${serverId}`;
}

/** Service key under which the passphrase or password of a server's SSH tunnel is kept. */
export function sshSecretServiceKey(serverId: string): string {
  return `ssh:${serverId}`;
}

/** Account text stored with a server's SSH secret. */
export function sshCredentialAccount(username: string, host: string, port: number | string): string {
  return `ssh ${username}@${host}:${port}`;
}

/** Account text stored with a server's password. */
export function credentialAccount(username: string, host: string, port: number | string, database: string): string {
  return `${username}@${host}:${port}/${database}`;
}

export const credentialVault = {
  store: async (serviceKey: string, account: string, secret: string): Promise<void> =>
    invokeCommand('store_credential', { serviceKey, account, secret }),
  get: async (serviceKey: string): Promise<StoredCredential> => invokeCommand('get_credential', { serviceKey }),
  delete: async (serviceKey: string): Promise<void> => invokeCommand('delete_credential', { serviceKey }),
  has: async (serviceKey: string): Promise<boolean> => invokeCommand('has_credential', { serviceKey }),
  getStatus: async (): Promise<VaultStatus> => invokeCommand('get_storage_status'),
  deleteAll: async (): Promise<void> => invokeCommand('delete_all_credentials'),
};
