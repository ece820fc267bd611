import { describe, expect, it } from 'vitest';
import { activityLogStore } from '../../stores/activityLogStore';
import { installFakeBridge, render, screen, within } from '../../test-utils';
import { ServerDashboard } from './ServerDashboard';

const S = '11111111-2222-4333-8444-555555555555';

const core = {
  db_get_stats: () => ({
    stats: {
      databaseName: 'app',
      sizeBytes: 7 * 1024 * 1024 + 300 * 1024,
      tableCount: 12,
      indexCount: 30,
      activeConnections: 3,
      maxConnections: 100,
      postgresVersion: 'PostgreSQL 15.8 on x86_64-pc-linux-gnu',
    },
  }),
  db_list_users: () => ({
    users: [
      { name: 'admin', isSuperuser: true, canLogin: true, canCreateDb: true, canCreateRole: true, memberOf: ['a', 'b'] },
      { name: 'readers', isSuperuser: false, canLogin: false, canCreateDb: false, canCreateRole: false, memberOf: [] },
    ],
  }),
  db_list_functions: () => ({
    functions: [{ schemaName: 'public', functionName: 'now_utc', arguments: '', returnType: 'timestamp', language: 'sql' }],
  }),
  db_list_indexes: () => ({
    indexes: [
      {
        schemaName: 'public',
        tableName: 'orders',
        indexName: 'orders_pkey',
        columns: ['id', 'region'],
        indexType: 'btree',
        isUnique: true,
        isPrimary: true,
        sizeBytes: 1023,
      },
    ],
  }),
};

const cellsOf = (rowName: string) =>
  within(screen.getByRole('cell', { name: rowName }).closest('tr') as HTMLElement)
    .getAllByRole('cell')
    .map((cell) => cell.textContent);

describe('ServerDashboard', () => {
  it('opens on the statistics cards', async () => {
    const bridge = installFakeBridge(core);
    render(<ServerDashboard serverId={S} />);
    expect(await screen.findByText('7.3 MB')).toBeInTheDocument();
    for (const text of ['Database', 'app', 'Size', 'Tables', '12', 'Indexes', '30', 'Connections', '3 / 100']) {
      expect(screen.getAllByText(text).length).toBeGreaterThan(0);
    }
    expect(screen.getByText('PostgreSQL 15.8 on x86_64-pc-linux-gnu')).toBeInTheDocument();
    expect(bridge.calls).toEqual([{ cmd: 'db_get_stats', args: { serverId: S } }]);
  });

  it('loads every section anew, without schema or table for functions and indexes', async () => {
    const bridge = installFakeBridge(core);
    const { user } = render(<ServerDashboard serverId={S} />);
    await screen.findByText('3 / 100');

    await user.click(screen.getByRole('button', { name: 'Users' }));
    await screen.findByRole('cell', { name: 'admin' });
    expect(cellsOf('admin')).toEqual(['admin', '✓', '✓', '✓', '✓', 'a, b']);
    expect(cellsOf('readers')).toEqual(['readers', '', '', '', '', '-']);

    await user.click(screen.getByRole('button', { name: 'Functions' }));
    await screen.findByRole('cell', { name: 'now_utc' });
    expect(cellsOf('now_utc')).toEqual(['public', 'now_utc', '-', 'timestamp', 'sql']);

    await user.click(screen.getByRole('button', { name: 'Indexes' }));
    await screen.findByRole('cell', { name: 'orders_pkey' });
    expect(cellsOf('orders_pkey')).toEqual(['public', 'orders', 'orders_pkey', 'id, region', 'btree', '✓', '1023 B']);

    await user.click(screen.getByRole('button', { name: 'Users' }));
    await screen.findByRole('cell', { name: 'admin' });
    expect(bridge.calls).toEqual([
      { cmd: 'db_get_stats', args: { serverId: S } },
      { cmd: 'db_list_users', args: { serverId: S } },
      { cmd: 'db_list_functions', args: { serverId: S } },
      { cmd: 'db_list_indexes', args: { serverId: S } },
      { cmd: 'db_list_users', args: { serverId: S } },
    ]);
  });

  it.each([
    [499, false],
    [500, true],
  ])('%i indexes: the note that the listing stops at 500 is shown: %s', async (count, noted) => {
    const index = core.db_list_indexes().indexes[0];
    const indexes = Array.from({ length: count }, (_, i) => ({ ...index, indexName: `i_${i}` }));
    installFakeBridge({ ...core, db_list_indexes: () => ({ indexes }) });
    const { user } = render(<ServerDashboard serverId={S} />);
    await user.click(await screen.findByRole('button', { name: 'Indexes' }));
    await screen.findByRole('cell', { name: 'i_0' });
    expect(screen.queryByTestId('listing-cap') !== null).toBe(noted);
    if (noted) expect(screen.getByTestId('listing-cap')).toHaveTextContent(/^First 500 indexes of the database/);
  });

  it('a failed section shows only "Failed to load data"; another section clears it', async () => {
    installFakeBridge({
      ...core,
      db_get_stats: () => {
        throw 'Query failed: permission denied';
      },
    });
    const { user } = render(<ServerDashboard serverId={S} />);
    expect(await screen.findByText('Failed to load data')).toBeInTheDocument();
    expect(screen.queryByText('Database')).not.toBeInTheDocument();
    expect(activityLogStore.getState().entries).toMatchObject([
      { level: 'error', message: 'Failed to load stats', details: 'Query failed: permission denied' },
    ]);

    await user.click(screen.getByRole('button', { name: 'Users' }));
    await screen.findByRole('cell', { name: 'admin' });
    expect(screen.queryByText('Failed to load data')).not.toBeInTheDocument();
  });
});
