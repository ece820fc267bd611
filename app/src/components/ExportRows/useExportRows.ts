import { useCallback } from 'react';
import {
  dbCancelQuery,
  dbExportProgress,
  dbExportRows,
  shellChooseExportPath,
  type ExportFormat,
  type ExportRowsResponse,
  type ExportSource,
} from '../../api';
import { formatCount } from '../../lib/format';
import { activityLogStore, useActivityLog } from '../../stores/activityLogStore';
import { useExportPhase, useExportStore, type ExportFigures, type ExportPhase } from '../../stores/useExportStore';
import { failureText } from '../../lib/failureText';

/** How often a running export is asked how far it is. */
export const PROGRESS_POLL_MS = 250;
const CATEGORY = 'export';

export const FORMAT_EXTENSIONS: Record<ExportFormat, string> = { csv: 'csv', jsonl: 'jsonl' };

export interface ExportRequest {
  /** Whose export it is (a query tab, a table): its progress shows wherever a view of it is open. */
  owner: string;
  serverId: string;
  /** The database the rows come from (undefined: the server's default). */
  database?: string;
  /** The source as it is when the export starts (the grid's present filters and sort). */
  source: () => ExportSource;
  /** The file name offered in the save dialog, without extension. */
  baseName: string;
  /** Rows expected, for the percentage and the time left. */
  estimate?: number;
}

function failureWords(failure: unknown): string {
  if (typeof failure === 'string') return failureText(failure);
  return failure instanceof Error ? failureText(failure.message) : 'Export failed';
}

/**
 * One export at a time for one owner: the save dialog, the core's streamed export, progress
 * asked for while it runs, Cancel, and the outcome in the activity log. The export goes on when
 * its view is left; the view shows it again when it comes back.
 */
export function useExportRows(request: ExportRequest) {
  const log = useActivityLog(activityLogStore);
  const { owner, serverId, database, source, baseName, estimate } = request;
  const phase = useExportPhase(owner);
  const setPhase = useCallback((next: ExportPhase) => useExportStore.getState().setPhase(owner, next), [owner]);

  const report = useCallback(
    (response: ExportRowsResponse) => {
      const options = { category: CATEGORY, durationMs: response.elapsedMs };
      if (response.status === 'completed') {
        log.info(`Exported ${formatCount(response.rowCount)} rows to ${response.path}`, options);
        setPhase({ kind: 'idle' });
      } else if (response.status === 'cancelled') {
        log.warning(`Export to ${response.path} cancelled; no file was written`, options);
        setPhase({ kind: 'idle' });
      } else {
        const message = `Export to ${response.path} failed: ${failureText(response.error ?? 'unknown error')}`;
        log.error(message, options);
        setPhase({ kind: 'failed', message });
      }
    },
    [log, setPhase],
  );

  const start = useCallback(
    async (format: ExportFormat) => {
      let path: string | null;
      try {
        path = await shellChooseExportPath(`${baseName}.${FORMAT_EXTENSIONS[format]}`);
      } catch (failure) {
        setPhase({ kind: 'failed', message: `Export failed: ${failureWords(failure)}` });
        return;
      }
      if (path === null) return;
      const exportId = crypto.randomUUID();
      const chosen = path;
      const figures: ExportFigures = { rows: 0, bytes: 0, elapsedMs: 0, estimate };
      setPhase({ kind: 'running', exportId, path: chosen, figures, cancelling: false });
      log.info(`Exporting to ${chosen}`, { category: CATEGORY });

      const poll = setInterval(() => {
        void dbExportProgress(exportId)
          .then((progress) => {
            if (!progress.running) return;
            useExportStore.getState().updatePhase(owner, (now) =>
              now.kind === 'running' && now.exportId === exportId
                ? { ...now, figures: { rows: progress.rowCount, bytes: progress.byteCount, elapsedMs: progress.elapsedMs, estimate } }
                : now,
            );
          })
          .catch(() => undefined);  // the next poll, or the export's own answer, tells
      }, PROGRESS_POLL_MS);
      try {
        report(await dbExportRows({ serverId, database, exportId, path: chosen, format, source: source() }));
      } catch (failure) {
        const message = `Export to ${chosen} failed: ${failureWords(failure)}`;
        log.error(message, { category: CATEGORY });
        setPhase({ kind: 'failed', message });
      } finally {
        clearInterval(poll);
      }
    },
    [baseName, database, estimate, log, owner, report, serverId, setPhase, source],
  );

  const cancel = useCallback(async () => {
    if (phase.kind !== 'running') return;
    setPhase({ ...phase, cancelling: true });
    try {
      await dbCancelQuery(phase.exportId);
    } catch {
      // The export's own answer says how it ended.
    }
  }, [phase, setPhase]);

  const dismiss = useCallback(() => setPhase({ kind: 'idle' }), [setPhase]);

  return { phase, start, cancel, dismiss };
}
