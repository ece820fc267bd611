// The rows of a streamed result (one larger than its reply) as the grid reads them: how many
// have arrived (followed while the core still receives them), and any row by number, fetched
// from the core in blocks as the grid scrolls to it. Only a bounded number of blocks is kept.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  dbResultRows,
  dbResultStatus,
  type ColumnMeta,
  type ResultStatusResponse,
  type ResultStreamInfo,
  type Row,
  type TruncatedValue,
} from '../../api';

export const BLOCK_ROWS = 500;
/** Blocks kept at once; the oldest fetched goes first. */
export const KEPT_BLOCKS = 40;
export const STATUS_POLL_MS = 500;

export interface StreamedRows {
  rowsReceived: number;
  complete: boolean;
  status: ResultStatusResponse['status'];
  error?: string;
  /** The row at `index`, or undefined while its block is on its way (it is asked for). */
  rowAt: (index: number) => Row | undefined;
  /** Counts the blocks that arrived: the rows in view are drawn again when it changes. */
  version: number;
  /**
   * The columns as the core last described them: while rows arrive, a type of no built-in name
   * shows its OID; the names come once the stream has ended. Undefined until the first status.
   */
  columns?: ColumnMeta[];
  /** Whether the core cut the value at this row and column position short (in any block). */
  isTruncated: (row: number, column: number) => boolean;
}

/** The cut values of one block, as "row in the block:column position". */
function blockCuts(values: TruncatedValue[] | undefined, firstRow: number, rows: number): Set<string> {
  const cuts = new Set<string>();
  for (const value of values ?? []) {
    if (value.index === undefined || value.row < firstRow || value.row >= firstRow + rows) continue;
    cuts.add(`${value.row - firstRow}:${value.index}`);
  }
  return cuts;
}

/** `first` is the reply's own rows: the start of the result, kept as the first blocks. */
export function useStreamedRows(stream: ResultStreamInfo, first: Row[], firstCuts?: TruncatedValue[]): StreamedRows {
  const [progress, setProgress] = useState({
    rowsReceived: stream.rowsReceived,
    complete: stream.complete,
    status: (stream.complete ? 'completed' : 'running') as ResultStatusResponse['status'],
    error: undefined as string | undefined,
    columns: undefined as ColumnMeta[] | undefined,
  });
  const [version, setVersion] = useState(0);
  const blocks = useRef(new Map<number, Row[]>());
  const cuts = useRef(new Map<number, Set<string>>());
  const asked = useRef(new Set<number>());
  const rowsReceived = useRef(progress.rowsReceived);
  rowsReceived.current = progress.rowsReceived;

  // A new stream starts from the reply's rows again.
  const shownHandle = useRef<string | null>(null);
  if (shownHandle.current !== stream.handle) {
    shownHandle.current = stream.handle;
    blocks.current = new Map();
    cuts.current = new Map();
    asked.current = new Set();
    for (let block = 0; (block + 1) * BLOCK_ROWS <= first.length; block += 1) {
      blocks.current.set(block, first.slice(block * BLOCK_ROWS, (block + 1) * BLOCK_ROWS));
      cuts.current.set(block, blockCuts(firstCuts, block * BLOCK_ROWS, BLOCK_ROWS));
    }
  }

  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const status = await dbResultStatus(stream.handle);
        if (stopped) return;
        setProgress((now) => ({
          rowsReceived: status.rowsReceived,
          complete: status.complete,
          status: status.status,
          error: status.error,
          columns: status.columns.length > 0 ? status.columns : now.columns,
        }));
        if (!status.complete) timer = setTimeout(() => void poll(), STATUS_POLL_MS);
      } catch (error) {
        if (!stopped) setProgress((now) => ({ ...now, complete: true, status: 'error', error: String(error) }));
      }
    };
    if (!stream.complete) timer = setTimeout(() => void poll(), STATUS_POLL_MS);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
  }, [stream.handle, stream.complete]);

  const fetchBlock = useCallback(
    (block: number) => {
      if (asked.current.has(block)) return;
      asked.current.add(block);
      const handle = stream.handle;
      dbResultRows(handle, block * BLOCK_ROWS, BLOCK_ROWS)
        .then((window) => {
          if (shownHandle.current !== handle) return;
          // A block that had not fully arrived yet is asked for again once more rows are in.
          if (window.rows.length < BLOCK_ROWS && !window.complete) asked.current.delete(block);
          const kept = blocks.current;
          kept.delete(block);  // kept again as the newest
          kept.set(block, window.rows);
          cuts.current.set(block, blockCuts(window.truncatedValues, 0, window.rows.length));
          while (kept.size > KEPT_BLOCKS) {
            const oldest = kept.keys().next().value as number;
            kept.delete(oldest);
            cuts.current.delete(oldest);
            asked.current.delete(oldest);
          }
          setVersion((version) => version + 1);
        })
        .catch(() => asked.current.delete(block));
    },
    [stream.handle],
  );

  const rowAt = useCallback(
    (index: number) => {
      const block = Math.floor(index / BLOCK_ROWS);
      const rows = blocks.current.get(block);
      const row = rows?.[index - block * BLOCK_ROWS];
      if (row) return row;
      if (index < rowsReceived.current) {
        if (rows) asked.current.delete(block);  // a short block: more of it has arrived since
        fetchBlock(block);
      }
      return undefined;
    },
    [fetchBlock],
  );

  const isTruncated = useCallback((index: number, column: number) => {
    const block = Math.floor(index / BLOCK_ROWS);
    return cuts.current.get(block)?.has(`${index - block * BLOCK_ROWS}:${column}`) ?? false;
  }, []);

  return { ...progress, rowAt, version, isTruncated };
}
