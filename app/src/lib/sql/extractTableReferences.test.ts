import { describe, expect, it } from 'vitest';
import { extractTableReferences, type TableReference } from './extractTableReferences';

const ref = (schema: string, table: string, key: string): TableReference => ({ schema, table, key });

describe('extractTableReferences', () => {
  it.each<[string, TableReference[]]>([
    ['SELECT * FROM users', [ref('public', 'users', 'users')]],
    ['select * from Sales.Orders o', [ref('Sales', 'Orders', 'o')]],
    ['SELECT * FROM users AS u JOIN sales.orders o ON o.uid = u.id', [ref('public', 'users', 'u'), ref('sales', 'orders', 'o')]],
    // the word after the table is taken as an alias even when it is a keyword
    ['SELECT * FROM t WHERE x = 1', [ref('public', 't', 'where')]],
    // a later match under the same key replaces the earlier one but keeps its place
    ['SELECT * FROM a x JOIN b y; SELECT * FROM c X', [ref('public', 'c', 'x'), ref('public', 'b', 'y')]],
    // the same table under two aliases is two references
    ['SELECT * FROM t a JOIN t b', [ref('public', 't', 'a'), ref('public', 't', 'b')]],
    // quoted identifiers are not recognised
    ['SELECT * FROM "my table"', []],
    ['SELECT 1', []],
  ])('%j', (text, expected) => {
    expect(extractTableReferences(text)).toEqual(expected);
  });
});
