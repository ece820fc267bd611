import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useQueryHistoryStore, type QueryHistoryEntry } from '../../stores/useQueryHistoryStore';
import { render, screen, waitFor, within } from '../../test-utils';
import { historyAgeText, sqlPreview } from './historyText';
import { QueryHistoryPanel } from './QueryHistoryPanel';

const initial = useQueryHistoryStore.getState();
beforeEach(() => useQueryHistoryStore.setState(initial, true));

describe('sqlPreview', () => {
  it.each([
    ['SELECT\n\t1,\n    2  ', 'SELECT 1, 2'],
    ['x'.repeat(100), 'x'.repeat(100)],
    ['x'.repeat(101), `${'x'.repeat(100)}...`],
  ])('%j', (sql, preview) => expect(sqlPreview(sql)).toBe(preview));
});

describe('historyAgeText', () => {
  const now = Date.parse('2026-03-10T12:00:00.000Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [59_000, 'just now'],
    [60_000, '1m ago'],
    [3_599_000, '59m ago'],
    [3_600_000, '1h ago'],
    [86_399_000, '23h ago'],
  ])('%d ms ago reads %s', (age, text) => expect(historyAgeText(ago(age), now)).toBe(text));

  it('shows the locale date from 24 hours on', () => {
    expect(historyAgeText(ago(86_400_000), now)).toBe(new Date(now - 86_400_000).toLocaleDateString());
  });
});

function add(sql: string, serverId: string, extra: Partial<QueryHistoryEntry> = {}) {
  useQueryHistoryStore.getState().addEntry({
    sql,
    executedAt: new Date().toISOString(),
    durationMs: 1500,
    serverId,
    database: 'db',
    status: 'success',
    rowCount: 3,
    ...extra,
  });
}

function renderPanel(serverId?: string) {
  const onSelectQuery = vi.fn();
  const onClose = vi.fn();
  const view = render(<QueryHistoryPanel serverId={serverId} onSelectQuery={onSelectQuery} onClose={onClose} />);
  return { ...view, onSelectQuery, onClose };
}

const cardOf = (text: string) => screen.getByText(text).closest('[title]') as HTMLElement;

describe('QueryHistoryPanel', () => {
  it('shows the empty text and a disabled "Clear All" when the server has no runs', () => {
    add('SELECT 1', 'other');
    renderPanel('mine');
    expect(screen.getByText('No queries in history yet. Execute a query to see it here.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Clear All' })).toBeDisabled();
  });

  it('lists the server\'s runs newest first with status, age, duration, rows and error', () => {
    add('SELECT 1', 'mine');
    add('SELECT boom', 'mine', { status: 'error', errorMessage: 'db error: ERROR: boom', rowCount: undefined, durationMs: 999 });
    add('SELECT 2', 'other');
    add('SELECT odd', 'mine', { status: 'queued' });
    renderPanel('mine');

    const previews = screen.getAllByText(/^SELECT/).map((node) => node.textContent);
    expect(previews).toEqual(['SELECT odd', 'SELECT boom', 'SELECT 1']);
    const failed = cardOf('SELECT boom');
    expect(within(failed).getByLabelText('error')).toBeInTheDocument();
    expect(within(failed).getByText('999ms')).toBeInTheDocument();
    expect(within(failed).getByText('db error: ERROR: boom')).toBeInTheDocument();
    expect(within(failed).queryByText(/rows$/)).not.toBeInTheDocument();
    expect(within(cardOf('SELECT 1')).getByText('3 rows')).toBeInTheDocument();
    expect(within(cardOf('SELECT 1')).getByText('1.50s')).toBeInTheDocument();
    expect(within(cardOf('SELECT 1')).getByText('just now')).toBeInTheDocument();
    expect(within(cardOf('SELECT odd')).queryByLabelText(/success|error|cancelled/)).not.toBeInTheDocument();
  });

  it('picks the full SQL on a click, but not from the copy and remove buttons', async () => {
    const long = `SELECT ${'x, '.repeat(60)}1`;
    add(long, 'mine');
    add('SELECT gone', 'mine');
    const { user, onSelectQuery } = renderPanel('mine');
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });

    const card = cardOf(sqlPreview(long));
    await user.click(within(card).getByRole('button', { name: 'Copy to clipboard' }));
    expect(writeText).toHaveBeenCalledWith(long);
    expect(await within(card).findByText('Copied!')).toBeInTheDocument();

    await user.click(within(cardOf('SELECT gone')).getByRole('button', { name: 'Remove from history' }));
    expect(screen.queryByText('SELECT gone')).not.toBeInTheDocument();
    expect(onSelectQuery).not.toHaveBeenCalled();

    await user.click(card);
    expect(onSelectQuery).toHaveBeenCalledWith(long);
  });

  it('hides "Copied!" again after two seconds, and never shows it when the clipboard fails', async () => {
    add('SELECT 1', 'mine');
    renderPanel('mine');
    const writeText = vi.fn().mockRejectedValueOnce(new Error('denied')).mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const copy = screen.getByRole('button', { name: 'Copy to clipboard' });

    await act(async () => copy.click());
    expect(screen.queryByText('Copied!')).not.toBeInTheDocument();

    vi.useFakeTimers();
    try {
      await act(async () => copy.click());
      expect(screen.getByText('Copied!')).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(1999));
      expect(screen.getByText('Copied!')).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(1));
      expect(screen.queryByText('Copied!')).not.toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it('clears, after asking, only the shown server\'s history, and closes on request', async () => {
    add('SELECT 1', 'mine');
    add('SELECT 2', 'other');
    const { user, onClose } = renderPanel('mine');
    await user.click(screen.getByRole('button', { name: 'Clear All' }));
    await user.click(await screen.findByRole('button', { name: 'Cancel' }));
    expect(useQueryHistoryStore.getState().history).toHaveLength(2);

    await user.click(screen.getByRole('button', { name: 'Clear All' }));
    await user.click(await screen.findByRole('button', { name: 'Clear' }));
    await waitFor(() => expect(useQueryHistoryStore.getState().history.map((entry) => entry.sql)).toEqual(['SELECT 2']));
    await user.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });
});
