// At start, the server named on the command line: registered unless a server with the same
// settings exists, then connected. libpq looks for the password itself (PGPASSWORD, ~/.pgpass);
// a server whose password is in the keyring uses that. When that is not enough, the dialog
// opens for the server so the user can type the password.
import type { LaunchServer } from '../../api';
import { useServerStore, type ServerConfig } from '../../stores/useServerStore';
import { connectRegistered } from './connectServer';

function sameBastion(server: ServerConfig, wanted: LaunchServer): boolean {
  if (!server.ssh || !wanted.ssh) return !server.ssh && !wanted.ssh;
  return (
    server.ssh.host === wanted.ssh.host &&
    server.ssh.port === wanted.ssh.port &&
    server.ssh.username === wanted.ssh.username
  );
}

function sameSettings(server: ServerConfig, wanted: LaunchServer): boolean {
  return (
    server.host === wanted.host &&
    server.port === wanted.port &&
    server.username === wanted.username &&
    server.database === wanted.database &&
    server.sslMode === wanted.sslMode &&
    sameBastion(server, wanted)
  );
}

/** The id of the registered server with these settings, registering one when there is none. */
export function registerLaunchServer(wanted: LaunchServer): string {
  const store = useServerStore.getState();
  const existing = store.servers.find((server) => sameSettings(server, wanted));
  if (existing) return existing.id;
  const { ssh, ...direct } = wanted;
  const name = `${wanted.database} on ${wanted.host}:${wanted.port}${ssh ? ` via ${ssh.host}` : ''}`;
  return store.addServer({ name, ...direct, ssh: ssh ? { ...ssh, auth: 'agent' } : undefined });
}

export async function connectLaunchServer(wanted: LaunchServer, openDialog: (serverId: string) => void): Promise<void> {
  const serverId = registerLaunchServer(wanted);
  const status = useServerStore.getState().connectionStates[serverId]?.status;
  if (status === 'connected' || status === 'connecting') return;
  const stored = useServerStore.getState().getServerById(serverId)?.hasStoredCredential === true;
  if (!(await connectRegistered(serverId, stored ? 'vault' : 'libpq'))) openDialog(serverId);
}
