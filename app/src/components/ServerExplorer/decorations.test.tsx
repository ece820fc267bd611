import { describe, expect, it } from 'vitest';
import {
  createCategoryNode,
  createColumnNode,
  createFunctionNode,
  createIndexNode,
  createQueryEditorNode,
  createSavedQueryNode,
  createTableNode,
  createUserNode,
  type TreeNode,
} from '../../features/explorer';
import { useServerStore, type ConnectionStatus } from '../../stores/useServerStore';
import { render, screen } from '../../test-utils';
import { ServerExplorer } from './ServerExplorer';
import { renderBadge, renderMeta } from './decorations';

const S = '11111111-2222-4333-8444-555555555555';
const table = (rows: number) =>
  createTableNode(S, {
    schemaName: 'public',
    tableName: 't',
    estimatedRowCount: rows,
    sizeBytes: 0,
    hasOid: false,
    primaryKeyColumns: [],
  });
const fn = (returnType: string) =>
  createFunctionNode(S, { schemaName: 'public', functionName: 'f', arguments: '', returnType });
const index = (isUnique: boolean) =>
  createIndexNode(S, { schemaName: 'public', tableName: 't', indexName: 'i', columns: [], isUnique, isPrimary: false });
const column = (isPrimaryKey: boolean) =>
  createColumnNode(S, 'public', 't', { name: 'c', dataType: 'int', isNullable: true, isPrimaryKey });
const role = (isSuperuser: boolean) => createUserNode(S, { name: 'r', isSuperuser, canLogin: true, memberOf: [] });

function textOf(node: TreeNode, decoration: typeof renderMeta): string {
  render(<span data-testid="decoration">{decoration(node)}</span>);
  return screen.getByTestId('decoration').textContent ?? '';
}

describe('decorations', () => {
  it.each<[string, TreeNode, string]>([
    ['table with rows', table(12345), `${(12345).toLocaleString()} rows`],
    ['empty table', table(0), ''],
    ['function with a return type', fn('integer'), '→ integer'],
    ['procedure', fn(''), ''],
    ['unique index', index(true), 'UNIQUE'],
    ['plain index', index(false), ''],
    ['primary-key column', column(true), 'PK'],
    ['other column', column(false), ''],
    ['superuser', role(true), 'superuser'],
    ['other role', role(false), ''],
    ['dirty query', createSavedQueryNode(S, { id: 'q', name: 'Query 1' }, true), '●'],
    ['clean query', createSavedQueryNode(S, { id: 'q', name: 'Query 1' }, false), ''],
  ])('meta of %s', (_, node, text) => expect(textOf(node, renderMeta)).toBe(text));

  it.each<[string, TreeNode, string]>([
    ['category with items', createCategoryNode(S, 'public', 'tables', 3), '3'],
    ['empty category', createCategoryNode(S, 'public', 'tables', 0), ''],
    ['query editor', createQueryEditorNode(S, 4, 10), '4/10'],
  ])('badge of %s', (_, node, text) => expect(textOf(node, renderBadge)).toBe(text));

  it.each<[ConnectionStatus | null, string, boolean]>([
    ['connected', 'connected', false],
    ['connecting', 'connecting', true],
    ['error', 'error', false],
    ['disconnected', 'disconnected', false],
    [null, 'disconnected', false],
  ])('server with status %s shows the dot %s', (status, dot, connectingBadge) => {
    const id = useServerStore
      .getState()
      .addServer({ name: 'db', host: 'h', port: 5432, username: 'u', database: 'd', sslMode: 'disable' });
    if (status !== null) useServerStore.getState().updateConnectionStatus(id, status);
    render(<ServerExplorer onAddServer={() => {}} onEditServer={() => {}} />);
    expect(document.querySelector('[data-status]')?.getAttribute('data-status')).toBe(dot);
    expect(screen.queryByText('connecting...') !== null).toBe(connectingBadge);
  });
});
