/** How long ago a result was stored: "just now" for 5 s, then seconds, then whole minutes (no hours). */
export function resultAgeText(executedAt: number, now: number): string {
  const seconds = Math.floor((now - executedAt) / 1000);
  if (seconds < 5) return 'just now';
  if (seconds < 60) return `${seconds}s ago`;
  return `${Math.floor(seconds / 60)}m ago`;
}
