// Registered servers (persisted, never with a password) and their live connection status.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { safeJSONStorage } from './safeStorage';
import type { SshAuth, SslMode } from '../api';

export const SERVER_STORAGE_KEY = 'vantora-connections';

/** A server's SSH bastion; the passphrase or password lives in the keyring only. */
export interface SshSettings {
  host: string;
  port: number;
  username: string;
  auth: SshAuth;
  keyFile?: string;
  hasStoredSecret?: boolean;
}

export interface ServerConfig {
  id: string;
  name: string;
  host: string;
  port: number;
  username: string;
  database: string;
  sslMode: SslMode;
  createdAt: string;
  hasStoredCredential?: boolean;
  /** Reached through this SSH bastion; absent: directly. */
  ssh?: SshSettings;
}

export type NewServer = Omit<ServerConfig, 'id' | 'createdAt'>;

export type ConnectionStatus = 'connecting' | 'connected' | 'disconnected' | 'error';

export interface ConnectionState {
  serverId: string;
  status: ConnectionStatus;
  errorMessage?: string;
  connectedAt?: string;
  /** Set while the core reports the server's session as ended; the next command opens it again. */
  lostMessage?: string;
}

interface ServerStoreState {
  servers: ServerConfig[];
  connectionStates: Record<string, ConnectionState>;
  activeServerId: string | null;
  addServer: (server: NewServer) => string;
  updateServer: (id: string, changes: Partial<Omit<ServerConfig, 'id'>>) => void;
  removeServer: (id: string) => void;
  setActiveServer: (id: string) => void;
  updateConnectionStatus: (serverId: string, status: ConnectionStatus, errorMessage?: string) => void;
  /** Marks a connected server's session as lost (or healed, with `undefined`). */
  setConnectionLost: (serverId: string, lostMessage: string | undefined) => void;
  getServerById: (id: string) => ServerConfig | undefined;
}

const SERVER_FIELDS = ['name', 'host', 'port', 'username', 'database', 'sslMode', 'hasStoredCredential'] as const;
const SSH_FIELDS = ['host', 'port', 'username', 'auth', 'keyFile', 'hasStoredSecret'] as const;

/** Copies only the record's own fields, so nothing else (a password above all) reaches storage. */
function pickServerFields<T extends Partial<NewServer>>(source: T): T {
  const picked: Partial<NewServer> = {};
  for (const field of SERVER_FIELDS) {
    if (source[field] !== undefined) (picked as Record<string, unknown>)[field] = source[field];
  }
  if (source.ssh !== undefined) {
    const ssh: Record<string, unknown> = {};
    for (const field of SSH_FIELDS) {
      if (source.ssh[field] !== undefined) ssh[field] = source.ssh[field];
    }
    picked.ssh = ssh as unknown as SshSettings;
  }
  return picked as T;
}

export const useServerStore = create<ServerStoreState>()(
  persist(
    (set, get) => ({
      servers: [],
      connectionStates: {},
      activeServerId: null,

      addServer: (server) => {
        const record: ServerConfig = {
          id: crypto.randomUUID(),
          ...pickServerFields(server),
          createdAt: new Date().toISOString(),
        };
        set((state) => ({ servers: [...state.servers, record] }));
        return record.id;
      },

      updateServer: (id, changes) =>
        set((state) => ({
          servers: state.servers.map((server) => {
            if (server.id !== id) return server;
            const next = { ...server, ...pickServerFields(changes) };
            // `ssh: undefined` given on purpose: the server is reached directly from now on.
            if ('ssh' in changes && changes.ssh === undefined) delete next.ssh;
            return next;
          }),
        })),

      removeServer: (id) =>
        set((state) => {
          const connectionStates = { ...state.connectionStates };
          delete connectionStates[id];
          return {
            servers: state.servers.filter((server) => server.id !== id),
            connectionStates,
            activeServerId: state.activeServerId === id ? null : state.activeServerId,
          };
        }),

      setActiveServer: (id) => set({ activeServerId: id }),

      updateConnectionStatus: (serverId, status, errorMessage) =>
        set((state) => {
          const previous = state.connectionStates[serverId];
          const next: ConnectionState = { serverId, status };  // a new status ends a lost state
          if (errorMessage !== undefined) next.errorMessage = errorMessage;
          const connectedAt = status === 'connected' ? new Date().toISOString() : previous?.connectedAt;
          if (connectedAt !== undefined) next.connectedAt = connectedAt;
          return { connectionStates: { ...state.connectionStates, [serverId]: next } };
        }),

      setConnectionLost: (serverId, lostMessage) =>
        set((state) => {
          const current = state.connectionStates[serverId];
          if (!current || current.status !== 'connected' || current.lostMessage === lostMessage) return state;
          const next: ConnectionState = { ...current };
          if (lostMessage === undefined) delete next.lostMessage;
          else next.lostMessage = lostMessage;
          return { connectionStates: { ...state.connectionStates, [serverId]: next } };
        }),

      getServerById: (id) => get().servers.find((server) => server.id === id),
    }),
    {
      name: SERVER_STORAGE_KEY,
      version: 0,
      storage: safeJSONStorage(),
      partialize: (state) => ({ servers: state.servers, activeServerId: state.activeServerId }),
    },
  ),
);

/** Selector: whether any server is connected. */
export const selectAnyConnected = (state: ServerStoreState): boolean =>
  Object.values(state.connectionStates).some((entry) => entry.status === 'connected');

/** Selector factory: a server's status, "disconnected" when it has no entry. */
export const selectStatus =
  (serverId: string) =>
  (state: ServerStoreState): ConnectionStatus =>
    state.connectionStates[serverId]?.status ?? 'disconnected';

/** Selector factory: the text of a connected server's lost session, or undefined. */
export const selectLostMessage =
  (serverId: string) =>
  (state: ServerStoreState): string | undefined =>
    state.connectionStates[serverId]?.lostMessage;
