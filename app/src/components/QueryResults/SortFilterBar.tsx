import type { ColumnMeta } from '../../api';
import classes from './QueryResults.module.css';
import { NO_ORDER, type RowOrder } from './sortedRows';

interface SortFilterBarProps {
  columns: ColumnMeta[];
  order: RowOrder;
  onChange: (order: RowOrder) => void;
  /** Why the controls are off, shown beside them; null when they work. */
  unavailable: string | null;
}

/** Sort by a column and keep the rows holding a text, for a streamed result whose rows have all arrived. */
export function SortFilterBar({ columns, order, onChange, unavailable }: SortFilterBarProps) {
  const off = unavailable !== null;
  return (
    <div className={classes.header} data-testid="sort-filter">
      <label>
        {'Sort by '}
        <select
          aria-label="Sort by"
          disabled={off}
          value={order.column ?? ''}
          onChange={(event) => onChange({ ...order, column: event.target.value === '' ? null : Number(event.target.value) })}
        >
          <option value="">result order</option>
          {columns.map((column, index) => (
            <option key={index} value={index}>
              {column.name}
            </option>
          ))}
        </select>
      </label>
      <button
        type="button"
        className={classes.more}
        disabled={off || order.column === null}
        onClick={() => onChange({ ...order, descending: !order.descending })}
      >
        {order.descending ? 'Descending' : 'Ascending'}
      </button>
      <input
        type="search"
        aria-label="Filter rows"
        placeholder="Filter rows"
        disabled={off}
        value={order.filter}
        onChange={(event) => onChange({ ...order, filter: event.target.value })}
      />
      {!off && order !== NO_ORDER && (
        <button type="button" className={classes.more} onClick={() => onChange(NO_ORDER)}>
          Clear
        </button>
      )}
      {off && <span className={classes.muted}>{unavailable}</span>}
    </div>
  );
}
