/** Display text of one table cell: "(NULL)" for null or a missing value, compact JSON for objects and arrays. */
export function formatCellValue(value: unknown): string {
  if (value === null || value === undefined) return '(NULL)';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

/** Byte count in B, KB, MB or GB (binary multiples, one decimal above bytes). */
export function formatByteSize(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${(bytes / GB).toFixed(1)} GB`;
}

/** A count with the user's locale digit grouping (12345 reads 12,345 in English). */
export function formatCount(count: number): string {
  return count.toLocaleString();
}
