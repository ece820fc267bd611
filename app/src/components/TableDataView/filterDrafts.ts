// The filter row's fields as typed, and the filters the core receives from them. Every value is
// sent as a bound parameter; "between" takes two values and "in" one or more, separated by commas.
import type { ColumnMeta, FilterOp, TableFilter } from '../../api';
import type { TableFilterDraft } from '../../stores/useTableViewStore';
import { isNumberText, isNumericType } from './columnKinds';

export type FilterDraft = TableFilterDraft;

/** The operations offered, in menu order, with their short label and what they are. */
export const FILTER_OPS: ReadonlyArray<{ op: FilterOp; label: string; title: string }> = [
  { op: 'contains', label: '≈', title: 'contains (any case)' },
  { op: 'equals', label: '=', title: 'equals' },
  { op: 'notEquals', label: '≠', title: 'does not equal' },
  { op: 'less', label: '<', title: 'less than' },
  { op: 'lessOrEqual', label: '≤', title: 'at most' },
  { op: 'greater', label: '>', title: 'greater than' },
  { op: 'greaterOrEqual', label: '≥', title: 'at least' },
  { op: 'between', label: 'between', title: 'between two values, both included: low, high' },
  { op: 'in', label: 'in', title: 'one of a list: a, b, c' },
  { op: 'like', label: 'like', title: 'matches a LIKE pattern (% any text, _ one character)' },
  { op: 'ilike', label: 'ilike', title: 'matches a LIKE pattern in any case' },
  { op: 'isNull', label: 'NULL', title: 'is null' },
  { op: 'isNotNull', label: 'NOT NULL', title: 'is not null' },
];

/** How many values an operation takes: none, one, two, or a list. */
export function valuesOf(op: FilterOp): 0 | 1 | 2 | 'list' {
  if (op === 'isNull' || op === 'isNotNull') return 0;
  if (op === 'between') return 2;
  if (op === 'in') return 'list';
  return 1;
}

/** The placeholder of a field under `op`. */
export function placeholderOf(op: FilterOp): string {
  const count = valuesOf(op);
  if (count === 0) return '';
  if (count === 2) return 'low, high';
  if (count === 'list') return 'a, b, c';
  return 'Filter';
}

/** Numbers are found by equality, everything else by a case-insensitive search in its text. */
export function defaultFilterOp(column: ColumnMeta): FilterOp {
  return isNumericType(column.dataType) ? 'equals' : 'contains';
}

/** The pieces of a two-value or list field: split at commas, trimmed, empty pieces left out. */
function pieces(text: string): string[] {
  return text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

/** Values compared as numbers on a numeric column must be numbers; patterns and searches are text. */
function comparesNumbers(column: ColumnMeta, op: FilterOp): boolean {
  return isNumericType(column.dataType) && op !== 'contains' && op !== 'like' && op !== 'ilike';
}

/** Why a typed draft cannot be sent, or null when it can (an empty field is no filter, not an error). */
export function draftProblem(column: ColumnMeta, draft: FilterDraft): string | null {
  const count = valuesOf(draft.op);
  if (count === 0 || draft.text.trim() === '') return null;
  const values = count === 1 ? [draft.text] : pieces(draft.text);
  if (count === 2 && values.length !== 2) return 'Enter two values: low, high';
  if (comparesNumbers(column, draft.op) && !values.every(isNumberText)) return 'Enter a number';
  return null;
}

/** The filter of one column's draft, or null when it sets no condition (or cannot be sent). */
export function filterOf(column: ColumnMeta, draft: FilterDraft): TableFilter | null {
  const count = valuesOf(draft.op);
  if (count === 0) return { column: column.name, op: draft.op };
  if (draft.text.trim() === '' || draftProblem(column, draft) !== null) return null;
  if (count !== 1) return { column: column.name, op: draft.op, values: pieces(draft.text) };
  const trim = comparesNumbers(column, draft.op) || draft.op === 'equals';
  return { column: column.name, op: draft.op, value: trim ? draft.text.trim() : draft.text };
}

/** The filters the core receives: one per column with a condition, in column order, then the WHERE condition. */
export function filtersOf(columns: ColumnMeta[], drafts: Record<string, FilterDraft>, where = ''): TableFilter[] {
  const filters: TableFilter[] = [];
  for (const column of columns) {
    const draft = drafts[column.name];
    const filter = draft ? filterOf(column, draft) : null;
    if (filter) filters.push(filter);
  }
  if (where.trim() !== '') filters.push({ column: '', op: 'where', value: where });
  return filters;
}
