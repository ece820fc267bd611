import type { PageMove } from './useTablePage';
import classes from './TableDataView.module.css';

interface PaginationProps {
  page: number;
  pageCount: number;
  approximate: boolean;
  canPrevious: boolean;
  canNext: boolean;
  onMove: (move: PageMove) => void;
}

/** First, previous, "Page n of m", next, last. */
export function Pagination({ page, pageCount, approximate, canPrevious, canNext, onMove }: PaginationProps) {
  const button = (label: string, title: string, move: PageMove, disabled: boolean) => (
    <button type="button" className={classes.pageButton} title={title} disabled={disabled} onClick={() => onMove(move)}>
      {label}
    </button>
  );
  const count = approximate ? `≈${pageCount.toLocaleString()}` : String(pageCount);
  return (
    <div className={classes.pagination}>
      {button('⟪', 'First page', 'first', !canPrevious)}
      {button('←', 'Previous page', 'previous', !canPrevious)}
      <span className={classes.pageText}>{`Page ${page + 1} of ${count}`}</span>
      {button('→', 'Next page', 'next', !canNext)}
      {button('⟫', 'Last page', 'last', !canNext)}
    </div>
  );
}
