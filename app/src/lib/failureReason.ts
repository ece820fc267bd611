/**
 * The words of a failure as the core or the code gave them: the core rejects with plain
 * strings, code throws errors. Used as an activity log entry's details, so that a view that
 * shows a fixed text ("Failed to load") still leaves the real reason on record.
 */
export function failureReason(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  try {
    return JSON.stringify(failure) ?? String(failure);
  } catch {
    return String(failure);
  }
}
