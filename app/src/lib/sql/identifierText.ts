/** A name as it is written in SQL: bare when PostgreSQL reads it back unchanged, else in double quotes. */
export function identifierText(name: string): string {
  return /^[a-z_][a-z0-9_$]*$/.test(name) ? name : `"${name.replace(/"/g, '""')}"`;
}
