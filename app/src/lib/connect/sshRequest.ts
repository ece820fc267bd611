// A server's SSH tunnel as the core takes it.
import type { SshTunnelRequest } from '../../api';
import type { SshSettings } from '../../stores/useServerStore';

/** The tunnel as the core takes it, with its secret and an accepted host key. */
export function sshRequest(ssh: SshSettings, secret: string, trustFingerprint?: string): SshTunnelRequest {
  const request: SshTunnelRequest = { host: ssh.host, port: ssh.port, username: ssh.username, auth: ssh.auth };
  if (ssh.auth === 'keyFile') request.keyFile = ssh.keyFile ?? '';
  if (ssh.auth !== 'agent') request.secret = secret;
  if (trustFingerprint !== undefined) request.trustFingerprint = trustFingerprint;
  return request;
}
