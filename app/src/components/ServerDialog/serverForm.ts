// The server dialog's form: its initial values and the request it turns into.
import type { ConnectRequest, SslMode } from '../../api';
import type { NewServer, ServerConfig } from '../../stores/useServerStore';

export const DEFAULT_PORT = 5432;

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
  };
}

/** A port field that holds no number (an emptied field) means the default port. */
export function effectivePort(port: number | string): number {
  const value = typeof port === 'number' ? port : Number.parseInt(port, 10);
  return Number.isFinite(value) ? value : DEFAULT_PORT;
}

/** The six fields of the server record that the form edits. */
export function serverFields(form: ServerForm): NewServer {
  return {
    name: form.name,
    host: form.host,
    port: effectivePort(form.port),
    username: form.username,
    database: form.database,
    sslMode: form.sslMode,
  };
}

export function connectRequest(form: ServerForm, password: string, serverId?: string): ConnectRequest {
  const request: ConnectRequest = {
    host: form.host,
    port: effectivePort(form.port),
    username: form.username,
    password,
    database: form.database,
    sslMode: form.sslMode,
  };
  if (serverId !== undefined) request.serverId = serverId;
  return request;
}

export function endpoint(form: ServerForm): string {
  return `${form.host}:${effectivePort(form.port)}/${form.database}`;
}
