/** A PostgreSQL quoted identifier: the name in double quotes, inner double quotes doubled. */
export function quoteIdentifier(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

function qualifiedName(schemaName: string, tableName: string): string {
  return `${quoteIdentifier(schemaName)}.${quoteIdentifier(tableName)}`;
}

/** The statement that "Generate SELECT" copies for a table. */
export function generateSelect(schemaName: string, tableName: string): string {
  return `SELECT * FROM ${qualifiedName(schemaName, tableName)} LIMIT 100;`;
}

/** The statement that "Generate INSERT" copies for a table: placeholders to be filled in by the user. */
export function generateInsert(schemaName: string, tableName: string): string {
  return `INSERT INTO ${qualifiedName(schemaName, tableName)} (column1, column2) VALUES (value1, value2);`;
}
