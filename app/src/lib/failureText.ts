// A failure's words as the page shows them: the core's transport prefix ("db error: ") and a
// prefix the page itself put in front before ("Query failed: ") are not repeated; the server's
// own text, with its severity ("ERROR: …") and its DETAIL and HINT lines, is kept whole.

const REPEATED_PREFIXES = /^(?:(?:db error|Query failed|Query error):\s*)+/i;

export function failureText(text: string): string {
  const stripped = text.replace(REPEATED_PREFIXES, '');
  return stripped.trim() === '' ? text : stripped;
}

/** "Error: " before a failure's text, unless the server's own severity already opens it. */
export function labelledFailure(text: string): string {
  const shown = failureText(text);
  return /^(?:ERROR|FATAL|PANIC):/.test(shown) ? shown : `Error: ${shown}`;
}
