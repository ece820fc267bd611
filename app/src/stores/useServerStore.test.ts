import { describe, expect, it, vi } from 'vitest';
import { SERVER_STORAGE_KEY, useServerStore, type NewServer } from './useServerStore';

const local: NewServer = {
  name: 'Local',
  host: 'localhost',
  port: 5432,
  username: 'postgres',
  database: 'postgres',
  sslMode: 'prefer',
};

const stored = () => JSON.parse(localStorage.getItem(SERVER_STORAGE_KEY) ?? 'null');
const actions = () => useServerStore.getState();

describe('useServerStore', () => {
  it('persists exactly the server list and the active id, version 0, never a password', () => {
    const id = actions().addServer({ ...local, password: 'secret' } as NewServer);
    actions().setActiveServer(id);
    actions().updateConnectionStatus(id, 'connected');
    actions().updateServer(id, { host: 'db.example', password: 'again' } as Partial<NewServer>);

    const value = stored();
    expect(Object.keys(value).sort()).toEqual(['state', 'version']);
    expect(value.version).toBe(0);
    expect(Object.keys(value.state).sort()).toEqual(['activeServerId', 'servers']);
    expect(value.state.activeServerId).toBe(id);
    expect(value.state.servers).toEqual([
      { id, ...local, host: 'db.example', createdAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/) },
    ]);
    expect(JSON.stringify(value)).not.toContain('password');
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('rewrites storage on a status change although the persisted part is unchanged', () => {
    const id = actions().addServer(local);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    actions().updateConnectionStatus(id, 'connecting');
    expect(setItem).toHaveBeenCalledWith(SERVER_STORAGE_KEY, expect.any(String));
  });

  it('keeps connectedAt through later changes and drops the message when none is given', () => {
    const id = actions().addServer(local);
    actions().updateConnectionStatus(id, 'connected');
    const connectedAt = actions().connectionStates[id].connectedAt;
    expect(connectedAt).toBeDefined();
    actions().updateConnectionStatus(id, 'error', 'boom');
    expect(actions().connectionStates[id]).toEqual({ serverId: id, status: 'error', errorMessage: 'boom', connectedAt });
    actions().updateConnectionStatus(id, 'disconnected');
    expect(actions().connectionStates[id]).toEqual({ serverId: id, status: 'disconnected', connectedAt });
  });

  it('forgets the active id and the status of a removed server', () => {
    const keep = actions().addServer(local);
    const gone = actions().addServer({ ...local, name: 'Other' });
    actions().setActiveServer(gone);
    actions().updateConnectionStatus(gone, 'connected');
    actions().removeServer(gone);
    expect(actions().servers.map((server) => server.id)).toEqual([keep]);
    expect(actions().connectionStates[gone]).toBeUndefined();
    expect(stored().state.activeServerId).toBeNull();
  });

  it('ignores an update for an id that is not registered', () => {
    actions().addServer(local);
    const before = actions().servers;
    actions().updateServer('nope', { name: 'x' });
    expect(actions().servers).toEqual(before);
  });

  describe('loading', () => {
    const record = { id: 'a', ...local, createdAt: '2026-01-01T00:00:00.000Z' };

    it.each([
      ['a stored list, all servers disconnected', JSON.stringify({ state: { servers: [record], activeServerId: 'a' }, version: 0 }), [record], 'a'],
      ['text that is not JSON', '{not json', [], null],
      ['another version', JSON.stringify({ state: { servers: [record], activeServerId: 'a' }, version: 1 }), [], null],
    ])('from %s', async (_case, text, servers, activeServerId) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      localStorage.setItem(SERVER_STORAGE_KEY, text);
      await useServerStore.persist.rehydrate();
      expect(actions().servers).toEqual(servers);
      expect(actions().activeServerId).toBe(activeServerId);
      expect(actions().connectionStates).toEqual({});
    });
  });
});
