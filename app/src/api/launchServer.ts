// The server named on the command line, which the window hands to the page as the frozen
// `window.__vantoraLaunchServer` (absent when none was named).
import type { SslMode } from './types';

export interface LaunchServer {
  host: string;
  port: number;
  username: string;
  database: string;
  sslMode: SslMode;
  /** The URI's `ssh=user@host:port`: the bastion, logged in to with the SSH agent. */
  ssh?: { host: string; port: number; username: string };
}

declare global {
  interface Window {
    __vantoraLaunchServer?: unknown;
  }
}

function isLaunchServer(value: unknown): value is LaunchServer {
  if (typeof value !== 'object' || value === null) return false;
  const server = value as Record<string, unknown>;
  const ssh = server.ssh as Record<string, unknown> | undefined;
  const sshValid =
    ssh === undefined ||
    (typeof ssh === 'object' &&
      ssh !== null &&
      typeof ssh.host === 'string' &&
      typeof ssh.username === 'string' &&
      typeof ssh.port === 'number');
  return (
    ['host', 'username', 'database', 'sslMode'].every((key) => typeof server[key] === 'string') &&
    typeof server.port === 'number' &&
    sshValid
  );
}

export function launchServer(): LaunchServer | null {
  const value = window.__vantoraLaunchServer;
  return isLaunchServer(value) ? value : null;
}
