import { Menu, Progress } from '@mantine/core';
import { progressLine, percentDone } from './exportFigures';
import { useExportRows, type ExportRequest } from './useExportRows';
import classes from './ExportControl.module.css';

/**
 * "Export…": every row (not only those shown) written by the core to a file the user picks,
 * as CSV or JSON lines; while it runs, a progress bar with Cancel. The view stays usable.
 */
export function ExportControl(props: ExportRequest) {
  const { phase, start, cancel, dismiss } = useExportRows(props);

  if (phase.kind === 'running') {
    const percent = percentDone(phase.figures);
    return (
      <div className={classes.running} role="status" aria-label="Export progress">
        <Progress
          className={classes.bar}
          value={percent ?? 100}
          animated={percent === undefined}
          striped={percent === undefined}
          size="sm"
          aria-label="Export progress bar"
        />
        <span className={classes.figures}>{progressLine(phase.figures)}</span>
        <button type="button" className={classes.button} disabled={phase.cancelling} onClick={() => void cancel()}>
          {phase.cancelling ? 'Cancelling…' : 'Cancel export'}
        </button>
      </div>
    );
  }

  return (
    <>
      {phase.kind === 'failed' && (
        <span role="alert" className={classes.failure}>
          {phase.message}
          <button type="button" className={classes.dismiss} aria-label="Dismiss export error" onClick={dismiss}>
            ×
          </button>
        </span>
      )}
      <Menu position="bottom-end" withinPortal>
        <Menu.Target>
          <button type="button" className={classes.button}>
            Export…
          </button>
        </Menu.Target>
        <Menu.Dropdown>
          <Menu.Item onClick={() => void start('csv')}>Export all rows as CSV…</Menu.Item>
          <Menu.Item onClick={() => void start('jsonl')}>Export all rows as JSON lines…</Menu.Item>
        </Menu.Dropdown>
      </Menu>
    </>
  );
}
