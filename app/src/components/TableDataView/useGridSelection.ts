import { useEffect, useState } from 'react';

export interface CellPosition {
  row: number;
  column: number;
}

export interface GridSelection {
  anchor: CellPosition | null;
  focus: CellPosition | null;
  /** Selects one cell, or extends the range from the anchor to it. */
  select: (position: CellPosition, extend: boolean) => void;
  selectAll: (rowCount: number, columnCount: number) => void;
  clear: () => void;
  isSelected: (position: CellPosition) => boolean;
  /** The selected rectangle as inclusive row and column bounds, or null. */
  bounds: () => { top: number; bottom: number; left: number; right: number } | null;
}

/**
 * A rectangular cell selection: click, Shift+click, select all. A change of `rowsKey` (a new
 * page, sort or filter) lets it go, since the same positions then hold other rows.
 */
export function useGridSelection(rowsKey: unknown): GridSelection {
  const [anchor, setAnchor] = useState<CellPosition | null>(null);
  const [focus, setFocus] = useState<CellPosition | null>(null);
  useEffect(() => {
    setAnchor(null);
    setFocus(null);
  }, [rowsKey]);

  const bounds = () => {
    if (!anchor || !focus) return null;
    return {
      top: Math.min(anchor.row, focus.row),
      bottom: Math.max(anchor.row, focus.row),
      left: Math.min(anchor.column, focus.column),
      right: Math.max(anchor.column, focus.column),
    };
  };

  return {
    anchor,
    focus,
    select: (position, extend) => {
      if (!extend || !anchor) setAnchor(position);
      setFocus(position);
    },
    selectAll: (rowCount, columnCount) => {
      if (rowCount === 0 || columnCount === 0) return;
      setAnchor({ row: 0, column: 0 });
      setFocus({ row: rowCount - 1, column: columnCount - 1 });
    },
    clear: () => {
      setAnchor(null);
      setFocus(null);
    },
    isSelected: ({ row, column }) => {
      const b = bounds();
      return b !== null && row >= b.top && row <= b.bottom && column >= b.left && column <= b.right;
    },
    bounds,
  };
}
