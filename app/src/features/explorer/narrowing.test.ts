import { describe, expect, it } from 'vitest';
import type { RelationInfo } from '../../api';
import { createCategoryNode, createColumnNode, createRelationNode, createSchemaNode, createSchemasCategoryNode } from './nodes';
import { nodeIds } from './nodeIds';
import { CORE_NARROWS_ABOVE, narrowedChildren, narrowsInCore } from './narrowing';
import type { TreeNode } from './nodeTypes';

const S = 's';
const relation = (name: string, kind: RelationInfo['kind'] = 'table'): RelationInfo => ({
  schemaName: 'app',
  name,
  kind,
  estimatedRowCount: 0,
  partitionCount: 0,
});
const column = (name: string) => createColumnNode(S, 'app', 'Orders', { name, dataType: 'int', isNullable: false, isPrimaryKey: false });

// server → Schemas → app → Tables (Orders with its columns, order_lines, users), Views (active_users),
// Functions (not loaded)
const schemas = createSchemasCategoryNode(S, 1);
const app = createSchemaNode(S, { name: 'app', isSystem: false, tableCount: 3 });
const tables = createCategoryNode(S, 'app', 'tables', 3);
const views = createCategoryNode(S, 'app', 'views', 1);
const functions = createCategoryNode(S, 'app', 'functions', 4);
const orders = createRelationNode(S, relation('Orders'));
const lines = createRelationNode(S, relation('order_lines'));
const users = createRelationNode(S, relation('users'));
const active = createRelationNode(S, relation('active_users', 'view'));
const loaded: Record<string, TreeNode[]> = {
  [nodeIds.server(S)]: [schemas],
  [schemas.id]: [app],
  [app.id]: [tables, views, functions],
  [tables.id]: [orders, lines, users],
  [views.id]: [active],
  [orders.id]: [column('id'), column('total')],
};

const names = (shown: Record<string, TreeNode[]>, id: string) => shown[id]?.map((node) => node.name);

describe('narrowing the tree by name', () => {
  it.each<[string, string, Record<string, string[]>]>([
    [
      'keeps the matches, ignoring case, with their ancestors, and everything below a match',
      'ORDER',
      {
        [schemas.id]: ['app'],
        [app.id]: ['Tables (3)'],
        [tables.id]: ['Orders', 'order_lines'],
        [orders.id]: ['id: int', 'total: int'],
      },
    ],
    ['a match in two categories keeps both', 'users', { [app.id]: ['Tables (3)', 'Views (1)'], [tables.id]: ['users'], [views.id]: ['active_users'] }],
    ['a column matched under a table keeps the table', 'tot', { [tables.id]: ['Orders'], [orders.id]: ['total: int'] }],
    ['no match leaves the roots with nothing below', 'nothing', { [nodeIds.server(S)]: [] }],
    // "%" and "_" are plain characters here.
    ['wildcards of SQL match only themselves', '_l', { [tables.id]: ['order_lines'] }],
  ])('%s', (_case, text, expected) => {
    const shown = narrowedChildren(loaded, text);
    for (const [id, list] of Object.entries(expected)) expect(names(shown, id)).toEqual(list);
  });

  it('a list the core narrowed for the same text stands in for the loaded one; one for another text does not', () => {
    const found = createRelationNode(S, relation('orders_2019'));
    const core = { [tables.id]: { text: 'order', children: [found] } };
    expect(names(narrowedChildren(loaded, 'order', core), tables.id)).toEqual(['orders_2019']);
    expect(names(narrowedChildren(loaded, 'orde', core), tables.id)).toEqual(['Orders', 'order_lines']);
  });

  it('a list left whole keeps its array, so its rows are not drawn again', () => {
    expect(narrowedChildren(loaded, 'order')[orders.id]).toBe(loaded[orders.id]);
  });

  it('only long lists of relations under a schema are narrowed by the core', () => {
    expect(narrowsInCore(createCategoryNode(S, 'app', 'tables', CORE_NARROWS_ABOVE + 1))).toBe(true);
    expect(narrowsInCore(createCategoryNode(S, 'app', 'sequences', CORE_NARROWS_ABOVE + 1))).toBe(true);
    expect(narrowsInCore(createCategoryNode(S, 'app', 'tables', CORE_NARROWS_ABOVE))).toBe(false);
    expect(narrowsInCore(createCategoryNode(S, 'app', 'functions', CORE_NARROWS_ABOVE + 1))).toBe(false);
    expect(narrowsInCore(orders)).toBe(false);
  });
});
