/** Age of the schema snapshot for the toolbar: "just now", minutes, then whole hours. */
export function schemaAgeText(lastRefreshed: Date, now: number): string {
  const minutes = Math.floor((now - lastRefreshed.getTime()) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.floor(minutes / 60)}h ago`;
}
