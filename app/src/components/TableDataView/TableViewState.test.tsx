import { VirtuosoMockContext } from 'react-virtuoso';
import { beforeEach, describe, expect, it } from 'vitest';
import { type CommandArgs, type Row } from '../../api';
import { createTableNode } from '../../features/explorer';
import { useTabStore } from '../../stores/useTabStore';
import { useTableViewStore } from '../../stores/useTableViewStore';
import { act, installFakeBridge, render, screen, waitFor } from '../../test-utils';
import { TableDataView } from './TableDataView';

const S = '11111111-2222-4333-8444-555555555555';
const columns = [
  { name: 'id', dataType: 'integer', isNullable: false },
  { name: 'name', dataType: 'text', isNullable: true },
];

function tableOf(total: number) {
  return (args: CommandArgs) => {
    const { offset, limit } = args.request as { offset: number; limit: number };
    const count = Math.max(0, Math.min(limit, total - offset));
    const rows: Row[] = Array.from({ length: count }, (_, i) => [offset + i + 1, `n${offset + i + 1}`]);
    return { columns, rows, totalCount: total, hasMore: offset + count < total };
  };
}

function renderView() {
  return render(
    <VirtuosoMockContext.Provider value={{ viewportHeight: 10000, itemHeight: 20 }}>
      <TableDataView schemaName="public" tableName="orders" serverId={S} />
    </VirtuosoMockContext.Provider>,
  );
}

const table = createTableNode(S, { schemaName: 'public', tableName: 'orders', estimatedRowCount: 0, sizeBytes: 0, hasOid: false, primaryKeyColumns: [] });
const header = () => screen.getAllByRole('columnheader')[0];
const lastRequest = (bridge: ReturnType<typeof installFakeBridge>) => bridge.callsOf('db_get_table_data').at(-1)?.request as Record<string, unknown>;

describe('a table view left and opened again', () => {
  beforeEach(() => {
    act(() => useTabStore.getState().openTab(table));
  });

  it('shows the same sort, filters, WHERE condition and page', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(250) });
    const first = renderView();
    await screen.findByText('Page 1 of 3');
    await first.user.click(header());
    await waitFor(() => expect(header()).toHaveAttribute('aria-sort', 'ascending'));
    await first.user.selectOptions(screen.getByLabelText('Filter operation for id'), 'between');
    await first.user.type(screen.getByLabelText('Filter id'), '1, 300{Enter}');
    await first.user.type(screen.getByLabelText('WHERE condition'), 'name <> $$x$${Enter}');
    await waitFor(() => expect(lastRequest(bridge).filters).toHaveLength(2));
    await first.user.click(screen.getByRole('button', { name: '→' }));
    await screen.findByText('Page 2 of 3');
    const left = lastRequest(bridge);
    first.unmount();

    const again = renderView();
    await screen.findByText('Page 2 of 3');
    expect(lastRequest(bridge)).toEqual(left);
    expect(left).toMatchObject({
      orderBy: 'id',
      orderDir: 'ASC',
      offset: 100,
      filters: [
        { column: 'id', op: 'between', values: ['1', '300'] },
        { column: '', op: 'where', value: 'name <> $$x$$' },
      ],
    });
    expect(header()).toHaveAttribute('aria-sort', 'ascending');
    expect(screen.getByLabelText('Filter id')).toHaveValue('1, 300');
    expect(screen.getByLabelText('Filter operation for id')).toHaveValue('between');
    expect(screen.getByLabelText('WHERE condition')).toHaveValue('name <> $$x$$');
    again.unmount();
  });

  it('a closed tab forgets its view', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(10) });
    const first = renderView();
    await screen.findByText('10 rows');
    await first.user.click(header());
    await waitFor(() => expect(lastRequest(bridge).orderBy).toBe('id'));
    first.unmount();
    act(() => useTabStore.getState().closeTab(useTabStore.getState().tabs[0].id));
    expect(useTableViewStore.getState().views).toEqual({});
    act(() => useTabStore.getState().openTab(table));
    renderView();
    await screen.findByText('10 rows');
    expect(lastRequest(bridge).orderBy).toBeUndefined();
  });
});
