import { describe, expect, it, vi } from 'vitest';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useTabStore } from '../../stores/useTabStore';
import { installFakeBridge, render, screen } from '../../test-utils';
import { FunctionView } from './FunctionView';

// Monaco does not run under jsdom; a preformatted block stands in for the read-only editor.
vi.mock('../SqlSource/SqlSourceViewer', () => ({
  default: ({ text }: { text: string }) => <pre data-testid="viewer">{text}</pre>,
}));

const props = { schemaName: 'public', functionName: 'now_utc', args: '', returnType: 'timestamp', serverId: 'srv-1' };

describe('FunctionView', () => {
  it('asks its server for the routine and shows the source, its language, and copies it', async () => {
    const bridge = installFakeBridge({
      db_get_function_source: () => ({ source: "SELECT now() AT TIME ZONE 'utc'", language: 'sql' }),
    });
    const { user } = render(<FunctionView {...props} args="a integer" />);
    expect(screen.getByText('public.now_utc(a integer) → timestamp')).toBeInTheDocument();
    expect(await screen.findByTestId('viewer')).toHaveTextContent("SELECT now() AT TIME ZONE 'utc'");
    expect(screen.getByText('sql')).toBeInTheDocument();
    expect(bridge.callsOf('db_get_function_source')).toEqual([
      { schemaName: 'public', functionName: 'now_utc', arguments: 'a integer', serverId: 'srv-1' },
    ]);
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    expect(await screen.findByRole('button', { name: 'Copied!' })).toBeInTheDocument();
    expect(await navigator.clipboard.readText()).toBe("SELECT now() AT TIME ZONE 'utc'");
  });

  it.each([
    ["the core's text", 'Function public.now_utc() not found', 'Function public.now_utc() not found'],
    ['an error object', new Error('The command bridge is not available'), 'The command bridge is not available'],
    ['anything else', { odd: true }, 'Failed to load function source'],
  ])('a failed request shows %s; Language stays "Loading..." and Copy disabled', async (_case, failure, shown) => {
    installFakeBridge({
      db_get_function_source: () => {
        throw failure;
      },
    });
    render(<FunctionView {...props} />);
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Copy' })).toBeDisabled();
  });

  it('opens the definition in a new query tab of its server, while the server has room for one', async () => {
    const definition = 'CREATE OR REPLACE FUNCTION public.now_utc()\n RETURNS timestamp\nAS $$ SELECT now() $$';
    installFakeBridge({ db_get_function_source: () => ({ source: definition, language: 'sql' }) });
    const { user } = render(<FunctionView {...props} />);
    await screen.findByTestId('viewer');
    await user.click(screen.getByRole('button', { name: 'Open in query tab' }));
    const [query] = useSavedQueryStore.getState().getQueriesForInstance('srv-1');
    expect(query.text).toBe(definition);
    const active = useTabStore.getState().tabs.find((tab) => tab.id === useTabStore.getState().activeTabId);
    expect(active).toMatchObject({ type: 'query', serverId: 'srv-1', title: query.name });

    const { maxQueriesPerInstance } = useSavedQueryStore.getState();
    while (useSavedQueryStore.getState().canCreateQuery('srv-1')) useSavedQueryStore.getState().createQuery('srv-1');
    await user.click(screen.getByRole('button', { name: 'Open in query tab' }));
    expect(screen.getByRole('alert')).toHaveTextContent(`This server already has ${maxQueriesPerInstance} queries: delete one to open another`);
  });
});
