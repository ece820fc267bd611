// Sorting and filtering a streamed result's rows in the page. They start only once every row has
// arrived (a sort of part of the rows would reorder as more come), and only for results the page
// can hold: a larger one is ordered and narrowed by the server (ORDER BY, WHERE), which does it
// over any number of rows and faster than the page could.
import { useEffect, useState } from 'react';
import { dbResultRows, type CellValue, type Row } from '../../api';
import { formatCount } from '../../lib/format';

/** The most rows sorted or filtered in the page. */
export const SORT_FILTER_LIMIT = 100_000;

export interface RowOrder {
  /** The column position sorted by, or null for the result's own order. */
  column: number | null;
  descending: boolean;
  /** Rows are kept when any value holds this text (any letter case); empty keeps every row. */
  filter: string;
}

export const NO_ORDER: RowOrder = { column: null, descending: false, filter: '' };

export const isOrdered = (order: RowOrder) => order.column !== null || order.filter.trim() !== '';

/** Why sorting and filtering are not offered now, or null when they are. */
export function sortFilterUnavailable(complete: boolean, rowsReceived: number): string | null {
  if (!complete) return 'Sorting and filtering are available once all rows have arrived';
  if (rowsReceived > SORT_FILTER_LIMIT) {
    return `Sort and filter work on results up to ${formatCount(SORT_FILTER_LIMIT)} rows; this one has ${formatCount(rowsReceived)}: run it again with ORDER BY or WHERE`;
  }
  return null;
}

function cellText(value: CellValue): string {
  return typeof value === 'object' && value !== null ? JSON.stringify(value) : String(value);
}

/** NULL after every value; numbers by size; other values by their text. */
export function compareCells(a: CellValue, b: CellValue): number {
  if (a === null || b === null) return a === b ? 0 : a === null ? 1 : -1;
  if ((typeof a === 'number' || typeof a === 'bigint') && (typeof b === 'number' || typeof b === 'bigint')) {
    return a < b ? -1 : a > b ? 1 : 0;
  }
  return cellText(a).localeCompare(cellText(b));
}

/** The positions (in the result) of the rows shown for `order`, in the order shown. */
export function orderedPositions(rows: Row[], order: RowOrder): number[] {
  const wanted = order.filter.trim().toLowerCase();
  let positions = rows.map((_, index) => index);
  if (wanted !== '') {
    positions = positions.filter((index) =>
      rows[index].some((value) => value !== null && cellText(value).toLowerCase().includes(wanted)),
    );
  }
  const { column } = order;
  if (column !== null) {
    const sign = order.descending ? -1 : 1;
    // Stable: rows of equal values keep the result's order.
    positions.sort((a, b) => sign * compareCells(rows[a][column], rows[b][column]) || a - b);
  }
  return positions;
}

export interface AllRows {
  rows: Row[] | null;
  /** "row:column" of the values the core cut short. */
  cuts: Set<string>;
  error?: string;
}

/** Every row of a complete stream, read in windows once `wanted` (null until then). */
export function useAllRows(handle: string, rowsReceived: number, wanted: boolean): AllRows {
  const [loaded, setLoaded] = useState<AllRows & { handle?: string }>({ rows: null, cuts: new Set() });
  useEffect(() => {
    if (!wanted || loaded.handle === handle) return;
    let stopped = false;
    const load = async () => {
      const rows: Row[] = [];
      const cuts = new Set<string>();
      while (rows.length < rowsReceived) {
        const window = await dbResultRows(handle, rows.length, SORT_FILTER_LIMIT);
        if (window.rows.length === 0) break;
        for (const cut of window.truncatedValues ?? []) cuts.add(`${window.offset + cut.row}:${cut.index}`);
        rows.push(...window.rows);
      }
      if (!stopped) setLoaded({ rows, cuts, handle });
    };
    load().catch((error: unknown) => {
      if (!stopped) setLoaded({ rows: null, cuts: new Set(), error: String(error), handle });
    });
    return () => {
      stopped = true;
    };
  }, [handle, rowsReceived, wanted, loaded.handle]);
  return loaded.handle === handle ? loaded : { rows: null, cuts: new Set() };
}
