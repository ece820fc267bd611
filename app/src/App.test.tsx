import { act } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { createSavedQueryNode, createTableNode, createUserNode } from './features/explorer';
import { ErrorBoundary } from './components/ErrorBoundary/ErrorBoundary';
import { useServerStore } from './stores/useServerStore';
import { useTabStore } from './stores/useTabStore';
import { render, screen, within } from './test-utils';

// The routed views are stand-ins here that show which view was chosen and what it was given;
// the last properties of each are kept for the test to call their callbacks.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
const lastProps = vi.hoisted(() => ({}) as Record<string, any>);
vi.mock('./components/AppShell/views', async () => {
  const { createElement } = await import('react');
  const stub = (name: string) => (props: object) => {
    lastProps[name] = props;
    return createElement('div', { 'data-testid': name === 'QueryEditor' ? 'editor' : 'view' }, `${name} ${JSON.stringify(props)}`);
  };
  return Object.fromEntries(
    [
      'TableDataView',
      'FunctionView',
      'UserView',
      'IndexView',
      'ServerDashboard',
      'QueryEditor',
      'QueryResults',
      'QueryHistoryPanel',
    ].map((name) => [name, stub(name)]),
  );
});

const routed = () => screen.getByTestId('view').textContent;

// The content area loads lazily once a server is connected: render and wait for it.
async function renderConnectedApp() {
  const rendered = render(<App />);
  await screen.findAllByTestId(/^(view|editor)$/, {}, { timeout: 10_000 });
  return rendered;
}

function addServer(): string {
  return useServerStore.getState().addServer({
    name: 'Local',
    host: 'localhost',
    port: 5432,
    username: 'postgres',
    database: 'postgres',
    sslMode: 'prefer',
  });
}

const table = (serverId: string) =>
  createTableNode(serverId, {
    schemaName: 'public',
    tableName: 'users',
    estimatedRowCount: 0,
    sizeBytes: 0,
    hasOid: false,
    primaryKeyColumns: [],
  });

describe('App', () => {
  it('shows the empty state while no server is connected, even with tabs open', async () => {
    const id = addServer();
    useTabStore.getState().openTab(table(id));
    const { user } = render(<App />);
    expect(screen.getByText('Connect to a PostgreSQL server to get started.')).toBeInTheDocument();
    expect(screen.queryByRole('tablist', { name: 'Open tabs' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Activity Log/ })).not.toBeInTheDocument();

    await user.click(within(screen.getByRole('main')).getByRole('button', { name: 'Add Server' }));
    // The dialog's module loads on the first open.
    expect(await screen.findByText('Add PostgreSQL Server', {}, { timeout: 10_000 })).toBeInTheDocument();
  });

  it('shows the tabs, the routed view and the log panel once a server is connected', async () => {
    const id = addServer();
    useTabStore.getState().openTab(table(id));
    useServerStore.getState().updateConnectionStatus(id, 'connected');
    await renderConnectedApp();
    expect(screen.getByRole('tab', { name: /users/ })).toBeInTheDocument();
    expect(routed()).toBe(`TableDataView ${JSON.stringify({ schemaName: 'public', tableName: 'users', serverId: id })}`);
    expect(screen.getByRole('button', { name: /Activity Log/ })).toBeInTheDocument();

    act(() => useTabStore.getState().closeTab(useTabStore.getState().tabs[0].id));
    expect(screen.getByText('Select an item from the tree to view details')).toBeInTheDocument();
  });

  it('routes query tabs to the query pane and shows the last error', async () => {
    const id = addServer();
    useServerStore.getState().updateConnectionStatus(id, 'connected');
    useTabStore.getState().openTab(createSavedQueryNode(id, { id: 'q-1', name: 'Query 1' }, false));
    await renderConnectedApp();
    expect(screen.getByText('Run a query to see results')).toBeInTheDocument();
    act(() => useTabStore.getState().setQueryError(useTabStore.getState().tabs[0].id, 'syntax error'));
    expect(screen.getByText('Error: syntax error')).toBeInTheDocument();
  });

  it('stores a run’s outcome under the tab that started it and hands history picks to the editor', async () => {
    const id = addServer();
    useServerStore.getState().updateConnectionStatus(id, 'connected');
    useTabStore.getState().openTab(createSavedQueryNode(id, { id: 'q-1', name: 'Query 1' }, false));
    const queryTab = useTabStore.getState().tabs[0].id;
    await renderConnectedApp();
    const editor = lastProps.QueryEditor;
    expect(editor).toMatchObject({
      serverId: id,
      queryId: 'q-1',
      connectionInfo: { host: 'localhost', port: 5432, database: 'postgres', username: 'postgres' },
    });
    const setSql = vi.fn();
    act(() => editor.onSqlChange(setSql));

    act(() => editor.onHistoryClick());
    expect(routed()).toContain('QueryHistoryPanel');
    expect(lastProps.QueryHistoryPanel.serverId).toBe(id);
    act(() => lastProps.QueryHistoryPanel.onSelectQuery('select 2'));
    expect(setSql).toHaveBeenCalledWith('select 2');
    expect(screen.getByText('Run a query to see results')).toBeInTheDocument();

    // Another tab becomes active while the run is outstanding.
    act(() => useTabStore.getState().openTab(table(id)));
    const result = { executionId: 'e', columns: [], rows: [], hasMore: false };
    act(() => editor.onResult({ executionId: 'e', status: 'completed', result, executionTimeMs: 7 }));
    expect(useTabStore.getState().queryData[queryTab]).toMatchObject({ results: result, executionTimeMs: 7 });

    act(() => useTabStore.getState().setActiveTab(queryTab));
    expect(lastProps.QueryResults).toMatchObject({ result, executionTimeMs: 7, executedAt: expect.any(Number) });
    act(() => lastProps.QueryEditor.onResult({ executionId: 'f', status: 'error', error: 'boom', executionTimeMs: 1 }));
    expect(screen.getByText('Error: boom')).toBeInTheDocument();

    // Rows, then a cancelled run: the earlier rows are not shown under the cancellation.
    act(() => lastProps.QueryEditor.onResult({ executionId: 'g', status: 'completed', result, executionTimeMs: 2 }));
    expect(routed()).toContain('QueryResults');
    act(() => lastProps.QueryEditor.onCancelled());
    expect(screen.getByText('Query cancelled: no rows to show')).toBeInTheDocument();
    expect(screen.queryByTestId('view')).not.toBeInTheDocument();
    // The server's own severity is not labelled twice.
    act(() => lastProps.QueryEditor.onResult({ executionId: 'h', status: 'error', error: 'ERROR: division by zero', executionTimeMs: 1 }));
    expect(screen.getByText('ERROR: division by zero')).toBeInTheDocument();
  });

  it('routes other node types to their views', async () => {
    const id = addServer();
    useServerStore.getState().updateConnectionStatus(id, 'connected');
    useTabStore.getState().openTab(createUserNode(id, { name: 'app', isSuperuser: false, canLogin: true, memberOf: [] }));
    await renderConnectedApp();
    expect(routed()).toBe(
      `UserView ${JSON.stringify({ userName: 'app', isSuperuser: false, canLogin: true, memberOf: [] })}`,
    );
  });
});

describe('ErrorBoundary', () => {
  it('replaces a failed subtree with a panel whose button renders it anew', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Fragile() {
      if (fail) throw new Error('render broke');
      return <p>rendered</p>;
    }
    const { user } = render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeInTheDocument();
    expect(screen.getByText('render broke')).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith('ErrorBoundary caught error:', expect.any(Error), expect.any(String));
    fail = false;
    await user.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(screen.getByText('rendered')).toBeInTheDocument();
  });

  it('uses the fallback when given, and a default text for an error without message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Broken(): never {
      throw new Error('');
    }
    const { unmount } = render(
      <ErrorBoundary fallback={<p>fallback</p>}>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText('fallback')).toBeInTheDocument();
    unmount();
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText('An unexpected error occurred')).toBeInTheDocument();
  });
});
