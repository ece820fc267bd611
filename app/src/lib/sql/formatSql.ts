import { format } from 'sql-formatter';

/** Formats SQL the way the editor's Format action does: PostgreSQL dialect, upper-case keywords. */
export function formatSql(text: string): string {
  return format(text, {
    language: 'postgresql',
    keywordCase: 'upper',
    tabWidth: 2,
    useTabs: false,
    linesBetweenQueries: 2,
  });
}
