import classes from './TableDataView.module.css';

interface PaginationProps {
  page: number;
  pageCount: number;
  onPage: (page: number) => void;
}

/** First, previous, "Page n of m", next, last. */
export function Pagination({ page, pageCount, onPage }: PaginationProps) {
  const onFirst = page === 0;
  const onLast = page >= pageCount - 1;
  const button = (label: string, title: string, target: number, disabled: boolean) => (
    <button type="button" className={classes.pageButton} title={title} disabled={disabled} onClick={() => onPage(target)}>
      {label}
    </button>
  );
  return (
    <div className={classes.pagination}>
      {button('⟪', 'First page', 0, onFirst)}
      {button('←', 'Previous page', page - 1, onFirst)}
      <span className={classes.pageText}>{`Page ${page + 1} of ${pageCount}`}</span>
      {button('→', 'Next page', page + 1, onLast)}
      {button('⟫', 'Last page', pageCount - 1, onLast)}
    </div>
  );
}
