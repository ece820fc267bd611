import { VirtuosoMockContext } from 'react-virtuoso';
import { describe, expect, it } from 'vitest';
import type { CommandArgs, Row } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import { installFakeBridge, render, screen, waitFor, within } from '../../test-utils';
import { TableDataView } from './TableDataView';

const S = '11111111-2222-4333-8444-555555555555';
const columns = [
  { name: 'id', dataType: 'integer', isNullable: false },
  { name: 'doc', dataType: 'jsonb', isNullable: true },
];

/** A table of `total` rows whose id is the row number; answers pages like the core does. */
function tableOf(total: number) {
  return (args: CommandArgs) => {
    const { offset, limit } = args.request as { offset: number; limit: number };
    const count = Math.max(0, Math.min(limit, total - offset));
    const rows: Row[] = Array.from({ length: count }, (_, i) => ({ id: offset + i + 1, doc: null }));
    return { columns, rows, totalCount: total, hasMore: offset + count < total };
  };
}

function renderView(props = { schemaName: 'public', tableName: 'orders', serverId: S }) {
  return render(
    <VirtuosoMockContext.Provider value={{ viewportHeight: 10000, itemHeight: 20 }}>
      <TableDataView {...props} />
    </VirtuosoMockContext.Provider>,
  );
}

const button = (name: string) => screen.getByRole('button', { name });

describe('TableDataView', () => {
  it('asks for the first page of 100 without ordering', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(3) });
    renderView();
    expect(screen.getByText('Loading data...')).toBeInTheDocument();
    await screen.findByText('public.orders');
    expect(bridge.callsOf('db_get_table_data')).toEqual([
      { request: { schemaName: 'public', tableName: 'orders', limit: 100, offset: 0 }, serverId: S },
    ]);
  });

  it.each([
    [0, false],
    [100, false],
    [101, true],
  ])('%d rows: pagination bar shown is %s', async (total, shown) => {
    installFakeBridge({ db_get_table_data: tableOf(total) });
    renderView();
    await screen.findByText(`${total} rows`);
    expect(screen.queryByText(/^Page /) !== null).toBe(shown);
  });

  it('an empty table shows its header row and no body rows', async () => {
    installFakeBridge({ db_get_table_data: tableOf(0) });
    renderView();
    await screen.findByText('0 rows');
    expect(screen.getAllByRole('columnheader').map((th) => th.textContent)).toEqual(['idinteger', 'docjsonb']);
    expect(screen.queryAllByRole('cell')).toHaveLength(0);
  });

  it('pages forward and back with first/last buttons disabled at the ends', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(250) });
    const { user } = renderView();
    await screen.findByText('Page 1 of 3');
    expect(screen.getByText(`${(250).toLocaleString()} rows`)).toBeInTheDocument();
    expect(button('⟪')).toBeDisabled();
    expect(button('←')).toBeDisabled();
    expect(button('→')).toBeEnabled();
    expect(button('⟫')).toBeEnabled();

    await user.click(button('⟫'));
    await screen.findByText('Page 3 of 3');
    expect(button('→')).toBeDisabled();
    expect(button('⟫')).toBeDisabled();
    expect(button('←')).toBeEnabled();
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(1 + 50));
    expect(screen.getByText('201')).toBeInTheDocument();

    await user.click(button('←'));
    await screen.findByText('Page 2 of 3');
    await user.click(button('⟪'));
    await screen.findByText('Page 1 of 3');
    expect(bridge.callsOf('db_get_table_data').map((args) => (args.request as { offset: number }).offset)).toEqual([
      0, 200, 100, 0,
    ]);
  });

  it('shows cells with compact JSON, and SQL NULL apart from the text null and from a missing key', async () => {
    installFakeBridge({
      db_get_table_data: () => ({
        columns: [...columns, { name: 'note', dataType: 'text', isNullable: true }],
        rows: [
          { id: 1, doc: { a: [1, 2], b: 'x' }, note: 'null' },
          { id: 2, doc: null },
        ],
        totalCount: 2,
        hasMore: false,
      }),
    });
    renderView();
    await screen.findByText('{"a":[1,2],"b":"x"}');
    const [first, second] = screen.getAllByRole('row').slice(1);
    const textNull = within(first).getByText('null');
    const [sqlNull, missing] = within(second).getAllByText('(NULL)');
    expect(textNull.className).not.toMatch(/null/);
    expect(sqlNull.className).toMatch(/null/);
    expect(missing.className).not.toMatch(/null/);
  });

  it('a failure replaces the view with "Failed to load data", also on a later page', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(150) });
    const { user } = renderView();
    await screen.findByText('Page 1 of 2');
    bridge.on('db_get_table_data', () => {
      throw 'Query failed: relation "public.orders" does not exist';
    });
    await user.click(button('→'));
    await screen.findByText('Failed to load data');
    expect(activityLogStore.getState().entries).toMatchObject([
      { level: 'error', message: 'Failed to load table: public.orders', details: 'Query failed: relation "public.orders" does not exist' },
    ]);
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
    expect(screen.queryByText('Page 2 of 2')).not.toBeInTheDocument();
  });

  it('an error object shows its message', async () => {
    installFakeBridge({
      db_get_table_data: () => {
        throw new Error('bridge gone');
      },
    });
    renderView();
    await screen.findByText('bridge gone');
  });

  it('another table starts again at page 0', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(150) });
    const { user, rerender } = renderView();
    await screen.findByText('Page 1 of 2');
    await user.click(button('→'));
    await screen.findByText('Page 2 of 2');
    rerender(
      <VirtuosoMockContext.Provider value={{ viewportHeight: 10000, itemHeight: 20 }}>
        <TableDataView schemaName="public" tableName="items" serverId={S} />
      </VirtuosoMockContext.Provider>,
    );
    await screen.findByText('public.items');
    await screen.findByText('Page 1 of 2');
    expect(bridge.callsOf('db_get_table_data').at(-1)).toMatchObject({ request: { tableName: 'items', offset: 0 } });
  });
});
