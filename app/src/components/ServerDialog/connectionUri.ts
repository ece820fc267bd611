// A pasted connection URI (postgresql://user:password@host:port/database?sslmode=…) read into the
// server dialog's fields. Only the parts the URI holds are filled; the others keep their values.
import type { SslMode } from '../../api';
import type { ServerForm } from './serverForm';

export type UriFields = Partial<Pick<ServerForm, 'host' | 'port' | 'username' | 'password' | 'database' | 'sslMode'>>;

export type UriReading = { ok: true; fields: UriFields; notes: string[] } | { ok: false; error: string };

const SSL_MODES: readonly SslMode[] = ['disable', 'prefer', 'require', 'verify-ca', 'verify-full'];
const SCHEME = /^postgres(?:ql)?:\/\//i;

/** Whether `text` looks like a connection URI at all (what a paste into the dialog is tested with). */
export function isConnectionUri(text: string): boolean {
  return SCHEME.test(text.trim());
}

class UriError extends Error {}

function decode(part: string, what: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    throw new UriError(`The ${what} in the URI holds a broken %-escape`);
  }
}

function portOf(text: string): number {
  if (!/^\d{1,5}$/.test(text) || Number(text) < 1 || Number(text) > 65535) throw new UriError(`"${text}" is not a port (1 to 65535)`);
  return Number(text);
}

/** Host and port of one "host:port" or "[v6]:port" entry. */
function hostAndPort(entry: string): { host?: string; port?: number } {
  if (entry.startsWith('[')) {
    const close = entry.indexOf(']');
    if (close < 0) throw new UriError('The IPv6 address in the URI has no closing "]"');
    const host = entry.slice(1, close);
    const rest = entry.slice(close + 1);
    if (rest !== '' && !rest.startsWith(':')) throw new UriError(`Unexpected "${rest}" after the IPv6 address`);
    return { host, port: rest.length > 1 ? portOf(rest.slice(1)) : undefined };
  }
  const colon = entry.lastIndexOf(':');
  const host = decode(colon < 0 ? entry : entry.slice(0, colon), 'host');
  const port = colon < 0 || colon === entry.length - 1 ? undefined : portOf(entry.slice(colon + 1));
  return { host: host === '' ? undefined : host, port };
}

function applyParameter(fields: UriFields, notes: string[], key: string, value: string) {
  switch (key) {
    case 'sslmode':
      if (value === 'allow') {
        fields.sslMode = 'prefer';
        notes.push('sslmode "allow" is not offered: "prefer" (encrypted when the server offers it) is set');
        return;
      }
      if (!SSL_MODES.includes(value as SslMode)) throw new UriError(`Unknown sslmode "${value}"`);
      fields.sslMode = value as SslMode;
      return;
    case 'host':
      fields.host = value;
      return;
    case 'port':
      fields.port = portOf(value);
      return;
    case 'user':
      fields.username = value;
      return;
    case 'password':
      fields.password = value;
      return;
    case 'dbname':
      fields.database = value;
      return;
    default:
      notes.push(`"${key}" is not a field of the dialog and was left out`);
  }
}

function read(uri: string): { fields: UriFields; notes: string[] } {
  const fields: UriFields = {};
  const notes: string[] = [];
  let rest = uri.trim().replace(SCHEME, '');
  const hash = rest.indexOf('#');
  if (hash >= 0) rest = rest.slice(0, hash);
  const query = rest.indexOf('?');
  const parameters = query >= 0 ? rest.slice(query + 1) : '';
  if (query >= 0) rest = rest.slice(0, query);
  const slash = rest.indexOf('/');
  const authority = slash >= 0 ? rest.slice(0, slash) : rest;
  if (slash >= 0 && slash < rest.length - 1) fields.database = decode(rest.slice(slash + 1), 'database name');

  const at = authority.lastIndexOf('@');
  if (at >= 0) {
    const userInfo = authority.slice(0, at);
    const colon = userInfo.indexOf(':');
    const user = decode(colon < 0 ? userInfo : userInfo.slice(0, colon), 'user name');
    if (user !== '') fields.username = user;
    if (colon >= 0) fields.password = decode(userInfo.slice(colon + 1), 'password');
  }
  const hosts = authority.slice(at + 1);
  if (hosts !== '') {
    const [first, ...others] = hosts.split(',');
    Object.assign(fields, Object.fromEntries(Object.entries(hostAndPort(first)).filter(([, v]) => v !== undefined)));
    if (others.length > 0) notes.push(`The URI names ${others.length + 1} hosts; the dialog takes the first`);
  }
  for (const pair of parameters.split('&')) {
    if (pair === '') continue;
    const equals = pair.indexOf('=');
    const key = decode(equals < 0 ? pair : pair.slice(0, equals), 'parameter name');
    applyParameter(fields, notes, key, decode(equals < 0 ? '' : pair.slice(equals + 1).replace(/\+/g, ' '), `value of ${key}`));
  }
  return { fields, notes };
}

/** The fields a connection URI sets, with notes on what the dialog could not take; or why it cannot be read. */
export function readConnectionUri(text: string): UriReading {
  if (!isConnectionUri(text)) return { ok: false, error: 'A connection URI starts with postgresql:// or postgres://' };
  try {
    return { ok: true, ...read(text) };
  } catch (failure) {
    if (failure instanceof UriError) return { ok: false, error: failure.message };
    throw failure;
  }
}
