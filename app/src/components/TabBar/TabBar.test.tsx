import { act, fireEvent } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { type SessionStatus } from '../../api';
import { createSavedQueryNode, createTableNode, createUserNode } from '../../features/explorer';
import { useServerStore } from '../../stores/useServerStore';
import { useTabRunStore } from '../../stores/useTabRunStore';
import { useTabStore } from '../../stores/useTabStore';
import { installFakeBridge, render, screen, within } from '../../test-utils';
import { TabBar } from './TabBar';

function server(name: string, connected = true): string {
  const id = useServerStore.getState().addServer({
    name,
    host: `${name.toLowerCase()}.host`,
    port: 5432,
    username: 'u',
    database: 'db',
    sslMode: 'prefer',
  });
  if (connected) useServerStore.getState().updateConnectionStatus(id, 'connected');
  return id;
}

function openTable(serverId: string, name: string) {
  useTabStore.getState().openTab(
    createTableNode(serverId, {
      schemaName: 'public',
      tableName: name,
      estimatedRowCount: 0,
      sizeBytes: 0,
      hasOid: false,
      primaryKeyColumns: [],
    }),
  );
}

const tabRow = () => screen.getByRole('tablist', { name: 'Open tabs' });
const shownTitles = () => within(tabRow()).getAllByRole('tab').map((tab) => tab.textContent?.replace('●', ''));
const storeTitles = () => useTabStore.getState().tabs.map((tab) => tab.title);
const tabNamed = (title: string) => within(tabRow()).getByRole('tab', { name: new RegExp(title) });

describe('TabBar', () => {
  it('renders nothing without tabs', () => {
    render(<TabBar />);
    expect(screen.queryByRole('tablist')).not.toBeInTheDocument();
  });

  it('shows only the tabs of the one connected server, without a server row', () => {
    const a = server('A');
    const b = server('B', false);
    openTable(a, 'a1');
    openTable(b, 'b1');
    render(<TabBar />);
    expect(screen.queryByRole('tablist', { name: 'Servers' })).not.toBeInTheDocument();
    expect(shownTitles()).toEqual(['a1']);
  });

  it('offers a server row for two connected servers and switches between them', async () => {
    const a = server('A');
    const b = server('B');
    openTable(a, 'a1');
    openTable(b, 'b1');
    openTable(b, 'b2');
    const { user } = render(<TabBar />);
    const servers = screen.getByRole('tablist', { name: 'Servers' });
    expect(within(servers).getAllByRole('button').map((button) => button.textContent)).toEqual(['A (1)', 'B (2)']);
    // The active tab (b2) decides the shown server.
    expect(shownTitles()).toEqual(['b1', 'b2']);

    await user.click(within(servers).getByRole('button', { name: 'A (1)' }));
    expect(useTabStore.getState().activeInstanceId).toBe(a);
    expect(shownTitles()).toEqual(['a1']);
    expect(useTabStore.getState().tabs.find((tab) => tab.id === useTabStore.getState().activeTabId)?.title).toBe('a1');

    // A tab opened from the explorer for the other server brings its server along.
    act(() => openTable(b, 'b3'));
    expect(shownTitles()).toEqual(['b1', 'b2', 'b3']);
  });

  it('asks before closing a dirty tab, and only then', async () => {
    const a = server('A');
    openTable(a, 'clean');
    useTabStore.getState().openTab(createUserNode(a, { name: 'dirty', isSuperuser: false, canLogin: true, memberOf: [] }));
    const dirtyId = useTabStore.getState().tabs[1].id;
    useTabStore.getState().setDirty(dirtyId, true);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { user } = render(<TabBar />);
    expect(within(tabNamed('dirty')).getByLabelText('Unsaved changes')).toHaveTextContent('●');

    await user.click(within(tabNamed('dirty')).getByRole('button', { name: 'Close tab' }));
    expect(confirm).toHaveBeenCalledWith('You have unsaved changes. Close anyway?');
    expect(storeTitles()).toEqual(['clean', 'dirty']);
    await user.click(within(tabNamed('dirty')).getByRole('button', { name: 'Close tab' }));
    expect(storeTitles()).toEqual(['clean']);
    expect(confirm).toHaveBeenCalledTimes(2);

    await user.click(within(tabNamed('clean')).getByRole('button', { name: 'Close tab' }));
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(storeTitles()).toEqual([]);
  });

  it.each<[SessionStatus, boolean, string | null]>([
    ['idle', false, null],
    ['inTransaction', false, 'This tab has an open transaction on A. Close it and roll the transaction back?'],
    ['active', false, 'A statement is still running in this tab. Close it and cancel?'],
    ['failed', true, 'You have unsaved changes. This tab has an open transaction on A. Close it and roll the transaction back?'],
  ])('closing a query tab whose session is %s (unsaved: %s) asks %j first, then ends the session', async (status, dirty, question) => {
    const a = server('A');
    useTabStore.getState().openTab(createSavedQueryNode(a, { id: 'q1', name: 'Query 1' }, false));
    const { id } = useTabStore.getState().tabs[0];
    useTabStore.getState().setDirty(id, dirty);
    const bridge = installFakeBridge({
      db_session_status: () => ({ transactionStatus: status }),
      db_close_session: () => ({ closed: true, rolledBack: status !== 'idle' }),
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { user } = render(<TabBar />);
    const close = () => user.click(within(tabNamed('Query 1')).getByRole('button', { name: 'Close tab' }));

    if (question !== null) {
      await close();
      await vi.waitFor(() => expect(confirm).toHaveBeenCalledWith(question));
      expect(storeTitles()).toEqual(['Query 1']);
      expect(bridge.callsOf('db_close_session')).toEqual([]);
    }
    await close();
    await vi.waitFor(() => expect(storeTitles()).toEqual([]));
    expect(confirm).toHaveBeenCalledTimes(question === null ? 0 : 2);
    expect(bridge.callsOf('db_session_status')).toEqual(Array(question === null ? 1 : 2).fill({ serverId: a, sessionId: id }));
    expect(bridge.callsOf('db_close_session')).toEqual([{ serverId: a, sessionId: id }]);
  });

  it('marks a query tab whose last run left a transaction open', () => {
    const a = server('A');
    useTabStore.getState().openTab(createSavedQueryNode(a, { id: 'q1', name: 'Query 1' }, false));
    useTabStore.getState().openTab(createSavedQueryNode(a, { id: 'q2', name: 'Query 2' }, false));
    const [first, second] = useTabStore.getState().tabs;
    render(<TabBar />);
    act(() => {
      useTabRunStore.getState().setTransactionStatus(first.id, 'inTransaction');
      useTabRunStore.getState().setTransactionStatus(second.id, 'failed');
    });
    expect(within(tabNamed('Query 1')).getByRole('img')).toHaveAccessibleName('Open transaction');
    expect(within(tabNamed('Query 2')).getByRole('img')).toHaveAccessibleName('Transaction failed: roll back to continue');
    act(() => useTabRunStore.getState().setTransactionStatus(first.id, 'idle'));
    expect(within(tabNamed('Query 1')).queryByRole('img')).not.toBeInTheDocument();
  });

  it('activates a tab when pressed, but not through its close button', async () => {
    const a = server('A');
    openTable(a, 'first');
    openTable(a, 'second');
    openTable(a, 'third');
    const { user } = render(<TabBar />);
    await user.click(tabNamed('first'));
    expect(tabNamed('first')).toHaveAttribute('aria-selected', 'true');
    await user.click(within(tabNamed('second')).getByRole('button', { name: 'Close tab' }));
    expect(tabNamed('first')).toHaveAttribute('aria-selected', 'true');
  });

  describe('drag and drop', () => {
    function dataTransfer() {
      const data = new Map<string, string>();
      return {
        setData: (type: string, value: string) => data.set(type, value),
        getData: (type: string) => data.get(type) ?? '',
        effectAllowed: '',
        dropEffect: '',
      };
    }

    function drag(from: string, to: string) {
      const transfer = dataTransfer();
      fireEvent.dragStart(tabNamed(from), { dataTransfer: transfer });
      fireEvent.dragOver(tabNamed(to), { dataTransfer: transfer });
      fireEvent.drop(tabNamed(to), { dataTransfer: transfer });
      fireEvent.dragEnd(tabNamed(from), { dataTransfer: transfer });
      return transfer;
    }

    it.each([
      ['C', 'A', ['A', 'B', 'C'], ['C', 'A', 'B']],
      ['A', 'C', ['A', 'B', 'C'], ['B', 'C', 'A']],
      ['B', 'B', ['A', 'B', 'C'], ['A', 'B', 'C']],
    ])('dragging %s onto %s', (from, to, start, expected) => {
      const a = server('A');
      for (const title of start) openTable(a, title);
      render(<TabBar />);
      const transfer = drag(from, to);
      expect(transfer.effectAllowed).toBe('move');
      expect(storeTitles()).toEqual(expected);
    });

    it('maps positions among the shown tabs to the full list', () => {
      const a = server('A');
      const b = server('B');
      openTable(a, 'A1');
      openTable(b, 'B1');
      openTable(a, 'A2');
      openTable(b, 'B2');
      useTabStore.getState().setActiveTab(useTabStore.getState().tabs[0].id);
      render(<TabBar />);
      expect(shownTitles()).toEqual(['A1', 'A2']);
      drag('A2', 'A1');
      expect(storeTitles()).toEqual(['A2', 'A1', 'B1', 'B2']);
    });

    it('marks the dragged tab and the drop target until the drag ends', () => {
      const a = server('A');
      openTable(a, 'A');
      openTable(a, 'B');
      render(<TabBar />);
      const transfer = dataTransfer();
      fireEvent.dragStart(tabNamed('A'), { dataTransfer: transfer });
      fireEvent.dragOver(tabNamed('B'), { dataTransfer: transfer });
      expect(tabNamed('A')).toHaveAttribute('data-dragging');
      expect(tabNamed('B')).toHaveAttribute('data-drop-target');
      fireEvent.dragLeave(tabNamed('B'), { dataTransfer: transfer });
      expect(tabNamed('B')).not.toHaveAttribute('data-drop-target');
      fireEvent.dragEnd(tabNamed('A'), { dataTransfer: transfer });
      expect(tabNamed('A')).not.toHaveAttribute('data-dragging');
      expect(storeTitles()).toEqual(['A', 'B']);
    });
  });
});
