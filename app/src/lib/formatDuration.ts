/** Whole milliseconds below one second ("999ms"), else seconds with two decimals ("1.23s"). */
export function formatDuration(ms: number): string {
  if (ms < 1000) return `${Math.floor(ms)}ms`;
  return `${(ms / 1000).toFixed(2)}s`;
}
