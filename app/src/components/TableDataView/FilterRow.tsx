import { useEffect, useRef, useState } from 'react';
import type { ColumnMeta, FilterOp, TableFilter } from '../../api';
import { defaultFilterOp, draftIsValid, filtersOf, type FilterDraft } from './columnKinds';
import classes from './TableDataView.module.css';

interface FilterRowProps {
  columns: ColumnMeta[];
  onApply: (filters: TableFilter[]) => void;
}

const OPS: { op: FilterOp; label: string }[] = [
  { op: 'contains', label: '≈' },
  { op: 'equals', label: '=' },
  { op: 'isNull', label: 'NULL' },
  { op: 'isNotNull', label: 'NOT NULL' },
];

const APPLY_DELAY_MS = 500;

/** One input per column under the header; applied on Enter or after a pause in typing. */
export function FilterRow({ columns, onApply }: FilterRowProps) {
  const [drafts, setDrafts] = useState<Record<string, FilterDraft>>({});
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const applied = useRef('[]');

  const apply = (next: Record<string, FilterDraft>) => {
    clearTimeout(timer.current);
    const filters = filtersOf(columns, next);
    const text = JSON.stringify(filters);
    if (text === applied.current) return;
    applied.current = text;
    onApply(filters);
  };
  useEffect(() => () => clearTimeout(timer.current), []);

  const change = (column: ColumnMeta, draft: FilterDraft, delay: boolean) => {
    const next = { ...drafts, [column.name]: draft };
    setDrafts(next);
    clearTimeout(timer.current);
    if (delay) timer.current = setTimeout(() => apply(next), APPLY_DELAY_MS);
    else apply(next);
  };

  return (
    <tr className={classes.filterRow}>
      {columns.map((column) => {
        const draft = drafts[column.name] ?? { op: defaultFilterOp(column), text: '' };
        const needsText = draft.op === 'contains' || draft.op === 'equals';
        const valid = draftIsValid(column, draft);
        return (
          <th key={column.name} role="presentation" className={classes.filterCell}>
            <select
              aria-label={`Filter operation for ${column.name}`}
              className={classes.filterOp}
              value={draft.op}
              onChange={(event) => change(column, { ...draft, op: event.target.value as FilterOp }, false)}
            >
              {OPS.map(({ op, label }) => (
                <option key={op} value={op}>
                  {label}
                </option>
              ))}
            </select>
            <input
              aria-label={`Filter ${column.name}`}
              aria-invalid={!valid}
              className={valid ? classes.filterInput : `${classes.filterInput} ${classes.invalid}`}
              disabled={!needsText}
              placeholder={needsText ? 'Filter' : ''}
              value={needsText ? draft.text : ''}
              title={valid ? undefined : 'Enter a number'}
              onChange={(event) => change(column, { ...draft, text: event.target.value }, true)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') apply(drafts);
              }}
            />
          </th>
        );
      })}
    </tr>
  );
}
