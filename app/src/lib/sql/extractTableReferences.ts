export interface TableReference {
  schema: string;
  table: string;
  /** The alias, or the table name without one, in lower case. */
  key: string;
}

// FROM or JOIN, an optional "schema.", the table, and an optional alias (with or without AS).
// Quoted identifiers are not recognised; any word after the table counts as its alias.
const REFERENCE = /(?:FROM|JOIN)\s+(?:(\w+)\.)?(\w+)(?:\s+(?:AS\s+)?(\w+))?/gi;

/**
 * Lists the tables that the document names after FROM and JOIN, one per key in order of the
 * key's first appearance; a later reference under the same key replaces the earlier one.
 */
export function extractTableReferences(documentText: string): TableReference[] {
  const byKey = new Map<string, TableReference>();
  for (const match of documentText.matchAll(REFERENCE)) {
    const [, schema, table, alias] = match;
    const key = (alias ?? table).toLowerCase();
    byKey.set(key, { schema: schema ?? 'public', table, key });
  }
  return [...byKey.values()];
}
