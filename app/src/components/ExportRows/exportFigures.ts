import { formatCount } from '../../lib/format';
import type { ExportFigures } from '../../stores/useExportStore';

/** "12.3 MB" style size, in powers of 1,000. */
export function formatBytes(bytes: number): string {
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(1)} GB`;
  if (bytes >= 1e6) return `${(bytes / 1e6).toFixed(1)} MB`;
  if (bytes >= 1e3) return `${(bytes / 1e3).toFixed(1)} kB`;
  return `${bytes} B`;
}

/** "1:05" or "1:02:05" for a number of seconds. */
export function formatClock(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

/** Rows per second so far; 0 before a tenth of a second has passed. */
export function rowRate(figures: ExportFigures): number {
  return figures.elapsedMs < 100 ? 0 : (figures.rows * 1000) / figures.elapsedMs;
}

/**
 * Percentage of the estimate done (capped at 99 while running: an estimate may be low), or
 * undefined without an estimate.
 */
export function percentDone(figures: ExportFigures): number | undefined {
  if (figures.estimate === undefined || figures.estimate <= 0) return undefined;
  return Math.min(99, Math.floor((figures.rows * 100) / figures.estimate));
}

/** Seconds left at the present rate, when an estimate and a rate are known. */
export function secondsLeft(figures: ExportFigures): number | undefined {
  const rate = rowRate(figures);
  if (figures.estimate === undefined || rate <= 0) return undefined;
  return Math.max(0, figures.estimate - figures.rows) / rate;
}

/** "1,200 rows · 3.4 MB · 50,000 rows/s · 40% · 0:12 left" */
export function progressLine(figures: ExportFigures): string {
  const parts = [`${formatCount(figures.rows)} rows`, formatBytes(figures.bytes)];
  const rate = rowRate(figures);
  if (rate > 0) parts.push(`${formatCount(Math.round(rate))} rows/s`);
  const percent = percentDone(figures);
  if (percent !== undefined) parts.push(`${percent}%`);
  const left = secondsLeft(figures);
  if (left !== undefined) parts.push(`${formatClock(left)} left`);
  return parts.join(' · ');
}
