import { describe, expect, it, vi } from 'vitest';
import { createDdlNode, createRelationNode, createTablePartNode, inDatabaseNode, type TreeNode } from '../../features/explorer';
import { objectViewProps, type ObjectTab } from '../AppShell/routeProps';
import { useTabStore } from '../../stores/useTabStore';
import { installFakeBridge, render, screen } from '../../test-utils';
import { ObjectView } from './ObjectView';

// Monaco does not run under jsdom; a preformatted block stands in for the read-only editor.
vi.mock('../SqlSource/SqlSourceViewer', () => ({
  default: ({ text }: { text: string }) => <pre data-testid="viewer">{text}</pre>,
}));

const S = 'srv-1';
const ddl = 'CREATE VIEW app.recent AS\n SELECT 1;';

/** The tab a node opens, as the router hands it to the view. */
function openedProps(node: TreeNode | undefined) {
  if (node === undefined) throw new Error('the node has no DDL');
  useTabStore.getState().openTab(node);
  const { tabs, activeTabId } = useTabStore.getState();
  const tab = tabs.find((candidate) => candidate.id === activeTabId);
  if (tab === undefined) throw new Error('no tab opened');
  return objectViewProps(tab as ObjectTab);
}

describe('ObjectView', () => {
  it("a view's DDL tab asks the core for the view in its database, shows the properties and copies the text", async () => {
    const bridge = installFakeBridge({
      db_get_object_ddl: () => ({ ddl, properties: [{ name: 'Kind', value: 'view' }] }),
    });
    const view = createRelationNode(S, {
      schemaName: 'app',
      name: 'recent',
      kind: 'view',
      estimatedRowCount: 0,
      partitionCount: 0,
      comment: 'the last week',
    });
    const props = openedProps(createDdlNode(inDatabaseNode(view, 'sales')));
    const { user } = render(<ObjectView {...props} />);

    expect(await screen.findByTestId('viewer')).toHaveTextContent('CREATE VIEW app.recent AS SELECT 1;');
    expect(bridge.callsOf('db_get_object_ddl')).toEqual([
      { kind: 'view', schemaName: 'app', name: 'recent', serverId: S, database: 'sales' },
    ]);
    expect(screen.getByText('the last week')).toBeInTheDocument();
    expect(screen.getByText('view')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    expect(await navigator.clipboard.readText()).toBe(ddl);
  });

  it('a constraint is asked with its table; a failure shows the reason and leaves Copy disabled', async () => {
    const bridge = installFakeBridge({
      db_get_object_ddl: () => {
        throw 'Constraint positive of app.orders not found';
      },
    });
    const constraint = createTablePartNode(
      S,
      { schemaName: 'app', tableName: 'orders', name: 'positive', kind: 'check', detail: 'CHECK (id > 0)' },
      'constraint',
    );
    render(<ObjectView {...openedProps(constraint)} />);
    expect(await screen.findByText('Constraint positive of app.orders not found')).toBeInTheDocument();
    expect(screen.getByText('CHECK (id > 0)')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Copy' })).toBeDisabled();
    expect(bridge.callsOf('db_get_object_ddl')).toEqual([
      { kind: 'constraint', schemaName: 'app', name: 'positive', tableName: 'orders', serverId: S },
    ]);
  });
});
