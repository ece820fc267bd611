import { describe, expect, it } from 'vitest';
import type { ExportRowsResponse } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import { installFakeBridge, render, screen, waitFor } from '../../test-utils';
import { ExportControl } from './ExportControl';
import { formatClock, percentDone, progressLine, secondsLeft } from './exportFigures';

describe('export figures', () => {
  it.each([
    [{ rows: 0, bytes: 0, elapsedMs: 0 }, '0 rows · 0 B'],
    [{ rows: 500_000, bytes: 25_000_000, elapsedMs: 1_000 }, '500,000 rows · 25.0 MB · 500,000 rows/s'],
    [{ rows: 250, bytes: 2_000, elapsedMs: 500, estimate: 1_000 }, '250 rows · 2.0 kB · 500 rows/s · 25% · 0:02 left'],
  ])('%o reads %s', (figures, line) => expect(progressLine(figures)).toBe(line));

  it('stays below 100% while running and has no time left without an estimate', () => {
    expect(percentDone({ rows: 2_000, bytes: 0, elapsedMs: 1_000, estimate: 1_000 })).toBe(99);
    expect(secondsLeft({ rows: 2_000, bytes: 0, elapsedMs: 1_000 })).toBeUndefined();
    expect(formatClock(3_725)).toBe('1:02:05');
  });
});

/** An export answer the test settles when it wants. */
function pendingExport() {
  let settle: (response: ExportRowsResponse) => void = () => undefined;
  const answer = new Promise<ExportRowsResponse>((resolve) => {
    settle = resolve;
  });
  return { answer, settle };
}

const answer = (status: ExportRowsResponse['status'], extra: Partial<ExportRowsResponse> = {}): ExportRowsResponse => ({
  exportId: 'x',
  status,
  path: '/home/u/orders.csv',
  rowCount: 1_234,
  byteCount: 9_999,
  elapsedMs: 40,
  ...extra,
});

const messages = () => activityLogStore.getState().entries.map((entry) => `${entry.level}: ${entry.message}`);

describe('ExportControl', () => {
  it('exports the source to the chosen file, shows progress, and cancels by the export id', async () => {
    const exported = pendingExport();
    const bridge = installFakeBridge({
      shell_choose_export_path: () => '/home/u/orders.csv',
      db_export_rows: () => exported.answer,
      db_export_progress: () => ({ running: true, rowCount: 600, byteCount: 6_000, elapsedMs: 1_000 }),
      db_cancel_query: () => ({ success: true, message: 'Query cancelled' }),
    });
    const { user } = render(
      <ExportControl owner="tab" serverId="srv" baseName="orders" estimate={1_200} source={() => ({ table: { schemaName: 'public', tableName: 'orders', orderBy: 'id', orderDir: 'DESC' } })} />,
    );
    await user.click(screen.getByRole('button', { name: 'Export…' }));
    await user.click(await screen.findByText('Export all rows as CSV…'));

    expect(await screen.findByText('600 rows · 6.0 kB · 600 rows/s · 50% · 0:01 left')).toBeInTheDocument();
    expect(bridge.callsOf('shell_choose_export_path')).toEqual([{ proposedName: 'orders.csv' }]);
    const [sent] = bridge.callsOf('db_export_rows');
    expect(sent).toMatchObject({
      serverId: 'srv',
      path: '/home/u/orders.csv',
      format: 'csv',
      table: { schemaName: 'public', tableName: 'orders', orderBy: 'id', orderDir: 'DESC' },
    });

    await user.click(screen.getByRole('button', { name: 'Cancel export' }));
    expect(bridge.callsOf('db_cancel_query')).toEqual([{ executionId: sent.exportId }]);
    exported.settle(answer('cancelled'));
    expect(await screen.findByRole('button', { name: 'Export…' })).toBeInTheDocument();
    expect(messages()).toContain('warning: Export to /home/u/orders.csv cancelled; no file was written');
  });

  it('shows a running export again when its view comes back, and only in its own view', async () => {
    const exported = pendingExport();
    installFakeBridge({
      shell_choose_export_path: () => '/home/u/q.csv',
      db_export_rows: () => exported.answer,
      db_export_progress: () => ({ running: true, rowCount: 600, byteCount: 6_000, elapsedMs: 1_000 }),
    });
    const view = (owner: string) => <ExportControl owner={owner} serverId="srv" baseName="q" source={() => ({ sql: 'SELECT 1' })} />;
    const { user, unmount } = render(view('tab-1'));
    await user.click(screen.getByRole('button', { name: 'Export…' }));
    await user.click(await screen.findByText('Export all rows as CSV…'));
    expect(await screen.findByText(/^600 rows/)).toBeInTheDocument();
    unmount();

    const other = render(view('tab-2'));
    expect(screen.getByRole('button', { name: 'Export…' })).toBeInTheDocument();
    other.unmount();

    render(view('tab-1'));
    expect(screen.getByRole('button', { name: 'Cancel export' })).toBeInTheDocument();
    exported.settle(answer('completed', { path: '/home/u/q.csv' }));
    expect(await screen.findByRole('button', { name: 'Export…' })).toBeInTheDocument();
    expect(messages()).toContain('info: Exported 1,234 rows to /home/u/q.csv');
  });

  it('logs where a finished export went and how many rows it holds', async () => {
    installFakeBridge({
      shell_choose_export_path: () => '/home/u/orders.jsonl',
      db_export_rows: () => answer('completed', { path: '/home/u/orders.jsonl' }),
      db_export_progress: () => ({ running: false, rowCount: 0, byteCount: 0, elapsedMs: 0 }),
    });
    const { user } = render(<ExportControl owner="tab" serverId="srv" baseName="q" source={() => ({ sql: 'SELECT 1' })} />);
    await user.click(screen.getByRole('button', { name: 'Export…' }));
    await user.click(await screen.findByText('Export all rows as JSON lines…'));
    await waitFor(() => expect(messages()).toContain('info: Exported 1,234 rows to /home/u/orders.jsonl'));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it.each([
    ['an error answer', () => answer('error', { error: 'db error: ERROR: division by zero' })],
    [
      'a rejection',
      () => {
        throw 'db error: ERROR: division by zero';
      },
    ],
  ])('shows %s as a failure, never a success', async (_, reply) => {
    installFakeBridge({
      shell_choose_export_path: () => '/home/u/orders.csv',
      db_export_rows: reply,
      db_export_progress: () => ({ running: false, rowCount: 0, byteCount: 0, elapsedMs: 0 }),
    });
    const { user } = render(<ExportControl owner="tab" serverId="srv" baseName="q" source={() => ({ sql: 'SELECT 1/0' })} />);
    await user.click(screen.getByRole('button', { name: 'Export…' }));
    await user.click(await screen.findByText('Export all rows as CSV…'));
    expect(await screen.findByRole('alert')).toHaveTextContent('Export to /home/u/orders.csv failed: ERROR: division by zero');
    expect(messages().some((m) => m.startsWith('error: Export to /home/u/orders.csv failed'))).toBe(true);
    expect(messages().some((m) => m.startsWith('info: Exported'))).toBe(false);
  });

  it('does nothing more when the save dialog is cancelled', async () => {
    const bridge = installFakeBridge({ shell_choose_export_path: () => null });
    const { user } = render(<ExportControl owner="tab" serverId="srv" baseName="q" source={() => ({ sql: 'SELECT 1' })} />);
    await user.click(screen.getByRole('button', { name: 'Export…' }));
    await user.click(await screen.findByText('Export all rows as CSV…'));
    await waitFor(() => expect(bridge.callsOf('shell_choose_export_path')).toHaveLength(1));
    expect(bridge.callsOf('db_export_rows')).toEqual([]);
    expect(screen.getByRole('button', { name: 'Export…' })).toBeInTheDocument();
  });
});
