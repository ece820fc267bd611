const PREVIEW_LENGTH = 100;

/** The SQL on one line: white-space runs become one blank, cut after 100 characters. */
export function sqlPreview(sql: string): string {
  const oneLine = sql.replace(/\s+/g, ' ').trim();
  return oneLine.length > PREVIEW_LENGTH ? `${oneLine.slice(0, PREVIEW_LENGTH)}...` : oneLine;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** Age of a history entry: "just now", minutes, hours, then the locale date. */
export function historyAgeText(executedAt: string, now: number): string {
  const time = new Date(executedAt);
  const age = now - time.getTime();
  if (age < MINUTE) return 'just now';
  if (age < HOUR) return `${Math.floor(age / MINUTE)}m ago`;
  if (age < DAY) return `${Math.floor(age / HOUR)}h ago`;
  return time.toLocaleDateString();
}
