import { useEffect, useRef, useState } from 'react';
import type { ColumnMeta, FilterOp, TableFilter } from '../../api';
import { savedTableView, useTableViewStore } from '../../stores/useTableViewStore';
import { defaultFilterOp, draftProblem, FILTER_OPS, filtersOf, placeholderOf, valuesOf, type FilterDraft } from './filterDrafts';
import classes from './TableDataView.module.css';

interface FilterRowProps {
  columns: ColumnMeta[];
  /** The table's view key: the fields as typed are kept with the tab. */
  viewKey: string;
  onApply: (filters: TableFilter[]) => void;
}

const APPLY_DELAY_MS = 500;

/**
 * Under the header: a row for a WHERE condition of the user's own (applied on Enter), then one field
 * per column with its operation (applied on Enter or after a pause in typing).
 */
export function FilterRow({ columns, viewKey, onApply }: FilterRowProps) {
  const [drafts, setDrafts] = useState<Record<string, FilterDraft>>(() => savedTableView(viewKey).drafts);
  const [where, setWhere] = useState(() => savedTableView(viewKey).where);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const applied = useRef(JSON.stringify(savedTableView(viewKey).filters));
  const appliedWhere = useRef(where);

  const apply = (next: Record<string, FilterDraft>, condition: string) => {
    clearTimeout(timer.current);
    appliedWhere.current = condition;
    const filters = filtersOf(columns, next, condition);
    const text = JSON.stringify(filters);
    if (text === applied.current) return;
    applied.current = text;
    onApply(filters);
  };
  useEffect(() => () => clearTimeout(timer.current), []);

  const change = (column: ColumnMeta, draft: FilterDraft, delay: boolean) => {
    const next = { ...drafts, [column.name]: draft };
    setDrafts(next);
    useTableViewStore.getState().update(viewKey, { drafts: next });
    clearTimeout(timer.current);
    // The WHERE field is applied by Enter only: half-typed SQL is not run.
    if (delay) timer.current = setTimeout(() => apply(next, appliedWhere.current), APPLY_DELAY_MS);
    else apply(next, appliedWhere.current);
  };

  const typeWhere = (text: string) => {
    setWhere(text);
    useTableViewStore.getState().update(viewKey, { where: text });
  };

  return (
    <>
      {/* Not a row of the grid's columns: a field above them. */}
      <tr role="presentation" className={classes.filterRow}>
        <th role="presentation" colSpan={Math.max(1, columns.length)} className={classes.whereCell}>
          <label className={classes.whereLabel}>
            <span>WHERE</span>
            <input
              aria-label="WHERE condition"
              className={`${classes.filterInput} ${classes.whereInput}`}
              placeholder="a condition in SQL, e.g. created_at > now() - interval '1 day' (Enter applies)"
              spellCheck={false}
              value={where}
              title="Your own SQL condition, run in your session; Enter applies it, Escape clears it"
              onChange={(event) => typeWhere(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') apply(drafts, where);
                if (event.key === 'Escape' && where !== '') {
                  event.stopPropagation();
                  typeWhere('');
                  apply(drafts, '');
                }
              }}
            />
          </label>
        </th>
      </tr>
      <tr className={classes.filterRow}>
        {columns.map((column) => {
          const draft = drafts[column.name] ?? { op: defaultFilterOp(column), text: '' };
          const needsText = valuesOf(draft.op) !== 0;
          const problem = draftProblem(column, draft);
          return (
            <th key={column.name} role="presentation" className={classes.filterCell}>
              <select
                aria-label={`Filter operation for ${column.name}`}
                className={classes.filterOp}
                value={draft.op}
                title={FILTER_OPS.find((entry) => entry.op === draft.op)?.title}
                onChange={(event) => change(column, { ...draft, op: event.target.value as FilterOp }, false)}
              >
                {FILTER_OPS.map(({ op, label, title }) => (
                  <option key={op} value={op} title={title}>
                    {label}
                  </option>
                ))}
              </select>
              <input
                aria-label={`Filter ${column.name}`}
                aria-invalid={problem !== null}
                className={problem === null ? classes.filterInput : `${classes.filterInput} ${classes.invalid}`}
                disabled={!needsText}
                placeholder={placeholderOf(draft.op)}
                value={needsText ? draft.text : ''}
                title={problem ?? undefined}
                onChange={(event) => change(column, { ...draft, text: event.target.value }, true)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') apply(drafts, appliedWhere.current);
                }}
              />
            </th>
          );
        })}
      </tr>
    </>
  );
}
