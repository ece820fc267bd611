import type { ColumnMeta, FilterOp, TableFilter } from '../../api';

const NUMERIC = /^(smallint|integer|bigint|numeric|decimal|real|double precision|oid)\b/;

export function isNumericType(dataType: string): boolean {
  return NUMERIC.test(dataType);
}

/** Numbers are found by equality, everything else by a case-insensitive search in its text. */
export function defaultFilterOp(column: ColumnMeta): FilterOp {
  return isNumericType(column.dataType) ? 'equals' : 'contains';
}

export interface FilterDraft {
  op: FilterOp;
  text: string;
}

/** A number as PostgreSQL reads it: optional sign, digits with an optional fraction and exponent. */
export function isNumberText(text: string): boolean {
  return /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$/.test(text);
}

/** Whether the draft can be sent: a number for equality on a numeric column. */
export function draftIsValid(column: ColumnMeta, draft: FilterDraft): boolean {
  if (draft.op !== 'equals' || draft.text === '' || !isNumericType(column.dataType)) return true;
  return isNumberText(draft.text);
}

/** The filters the core receives: one per column with a condition, in column order. */
export function filtersOf(columns: ColumnMeta[], drafts: Record<string, FilterDraft>): TableFilter[] {
  const filters: TableFilter[] = [];
  for (const column of columns) {
    const draft = drafts[column.name];
    if (!draft) continue;
    if (draft.op === 'isNull' || draft.op === 'isNotNull') {
      filters.push({ column: column.name, op: draft.op });
    } else if (draft.text !== '' && draftIsValid(column, draft)) {
      filters.push({ column: column.name, op: draft.op, value: draft.op === 'equals' ? draft.text.trim() : draft.text });
    }
  }
  return filters;
}

/** Column names that look like they hold secrets: their values never go into the log. */
export function isSecretName(name: string): boolean {
  return /pass|secret|token|pwd|api.?key/i.test(name);
}
