import { describe, expect, it } from 'vitest';
import { installFakeBridge, rejectsAsUnknown, render, screen } from '../../test-utils';
import { FunctionView } from './FunctionView';

const props = { schemaName: 'public', functionName: 'now_utc', args: '', returnType: 'timestamp' };

describe('FunctionView', () => {
  it('without a source command shows the fallback text, Language "Loading..." and a disabled copy button', async () => {
    const bridge = installFakeBridge({ db_get_function_source: rejectsAsUnknown('db_get_function_source') });
    render(<FunctionView {...props} />);
    expect(screen.getByText('public.now_utc() → timestamp')).toBeInTheDocument();
    expect(await screen.findByText('Failed to load function source')).toBeInTheDocument();
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Copy' })).toBeDisabled();
    expect(bridge.callsOf('db_get_function_source')).toEqual([
      { schemaName: 'public', functionName: 'now_utc', arguments: '' },
    ]);
  });

  it('shows a loaded source and its language, and copies it', async () => {
    installFakeBridge({
      db_get_function_source: () => ({ source: 'SELECT now() AT TIME ZONE \'utc\'', language: 'sql' }),
    });
    const { user } = render(<FunctionView {...props} args="a integer" />);
    expect(screen.getByText('public.now_utc(a integer) → timestamp')).toBeInTheDocument();
    expect(await screen.findByText("SELECT now() AT TIME ZONE 'utc'")).toBeInTheDocument();
    expect(screen.getByText('sql')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    expect(await screen.findByRole('button', { name: 'Copied!' })).toBeInTheDocument();
    expect(await navigator.clipboard.readText()).toBe("SELECT now() AT TIME ZONE 'utc'");
  });
});
