import { describe, expect, it, vi } from 'vitest';
import { installFakeBridge, render, screen } from '../../test-utils';
import { FunctionView } from './FunctionView';

// Monaco does not run under jsdom; a preformatted block stands in for the read-only editor.
vi.mock('./SqlSourceViewer', () => ({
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
});
