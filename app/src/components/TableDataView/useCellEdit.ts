import { useEffect, useState } from 'react';
import { dbUpdateRow, type CellValue, type ColumnMeta, type Row } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import { plainCellText, quoteIdentifier } from '../../lib/gridCopy';
import { isJsonType, jsonCellText } from '../../lib/jsonCell';
import { isSecretName } from './columnKinds';
import type { CellPosition } from './useGridSelection';
import type { TableFacts } from './useTablePage';

export interface CellEdit extends CellPosition {
  text: string;
  isNull: boolean;
}

interface EditContext {
  schemaName: string;
  tableName: string;
  serverId: string;
  database?: string;
  columns: ColumnMeta[];
  rows: Row[];
  facts: TableFacts;
  /** The page the rows belong to; a new page ends the edit. */
  generation: number;
  replaceRow: (index: number, row: Row, generation: number) => void;
  onNotice: (text: string | null) => void;
}

const SAVE_FALLBACK = 'Failed to save the change';

/** The statement's shape for the log: names and placeholders, never values. */
function statementShape(context: EditContext, column: string): string {
  const table = `${quoteIdentifier(context.schemaName)}.${quoteIdentifier(context.tableName)}`;
  const keys = context.facts.keyColumns.map((key, i) => `${quoteIdentifier(key)} = $${i + 2}`).join(' AND ');
  const checked = `${quoteIdentifier(column)} IS NOT DISTINCT FROM $${context.facts.keyColumns.length + 2}`;
  return `UPDATE ${table} SET ${quoteIdentifier(column)} = $1 WHERE ${keys} AND ${checked}`;
}

function keyText(keys: Record<string, CellValue>): string {
  return Object.entries(keys)
    .map(([name, value]) => `${name} = ${isSecretName(name) ? '***' : plainCellText(value)}`)
    .join(', ');
}

/** The text an edit of a loaded value starts from: a json value as the server printed it. */
function editText(value: CellValue | undefined, column: ColumnMeta): string {
  if (value === null || value === undefined) return '';
  return isJsonType(column.dataType) ? jsonCellText(value) : plainCellText(value);
}

/**
 * The loaded value as the old-value check sends it: a json value as its text, which the core
 * compares as the server compares two values of the column's type.
 */
function expectedValue(value: CellValue | undefined, column: ColumnMeta): CellValue {
  if (value === null || value === undefined) return null;
  return isJsonType(column.dataType) ? jsonCellText(value) : value;
}

/** Whether an edit holds what was loaded: then there is nothing to write. */
function isUnchanged(edit: CellEdit, value: CellValue | undefined, column: ColumnMeta): boolean {
  const wasNull = value === null || value === undefined;
  return edit.isNull ? wasNull : !wasNull && editText(value, column) === edit.text;
}

/**
 * Editing one cell of a keyed table: the row is written only if it still holds what was loaded,
 * and an edit that changes nothing writes nothing. Rows hold a cell per column of `columns`.
 */
export function useCellEdit(context: EditContext) {
  const [edit, setEdit] = useState<CellEdit | null>(null);
  const [saving, setSaving] = useState(false);
  const { columns, rows, facts, generation } = context;
  // Positions name other rows on a new page: an edit open there would write into the wrong row.
  useEffect(() => setEdit(null), [generation]);

  const canEdit = (column: ColumnMeta) =>
    facts.readOnlyReason === undefined && facts.keyColumns.length > 0 && !facts.readOnlyColumns.includes(column.name);

  const begin = ({ row, column }: CellPosition) => {
    const meta = columns[column];
    const held = rows[row];
    if (!meta || !held || !canEdit(meta)) return;
    const value = held[column];
    setEdit({ row, column, text: editText(value, meta), isNull: value === null || value === undefined });
  };

  // A save settles after the user may have opened another cell: only the edit it saved closes.
  const close = (saved: CellEdit) =>
    setEdit((current) => (current && current.row === saved.row && current.column === saved.column ? null : current));

  const save = async () => {
    if (!edit || saving) return;
    const meta = columns[edit.column];
    const held = rows[edit.row];
    if (!meta || !held || isUnchanged(edit, held[edit.column], meta)) return setEdit(null);
    const cellOf = (name: string) => held[columns.findIndex((c) => c.name === name)] ?? null;
    const keys = Object.fromEntries(facts.keyColumns.map((key) => [key, cellOf(key)]));
    const value: CellValue = edit.isNull ? null : edit.text;
    const shape = statementShape(context, meta.name);
    const details = [`Key: ${keyText(keys)}`];
    if (!isSecretName(meta.name)) details.push(`New value: ${value === null ? 'NULL' : value}`);
    setSaving(true);
    try {
      const response = await dbUpdateRow(
        context.serverId,
        {
          schemaName: context.schemaName,
          tableName: context.tableName,
          primaryKeyValues: keys,
          updates: { [meta.name]: value },
          expected: { [meta.name]: expectedValue(held[edit.column], meta) },
        },
        context.database,
      );
      const log = activityLogStore.getState().addEntry;
      if (response.success) {
        const written = held.map((cell, i) => (i === edit.column ? value : cell));
        context.replaceRow(edit.row, response.row ?? written, generation);
        log('info', `Row updated: ${shape}`, details.join('\n'), 'edit');
        context.onNotice(null);
        close(edit);
        return;
      }
      const reason = response.error ?? SAVE_FALLBACK;
      if (response.conflict) {
        if (response.row) context.replaceRow(edit.row, response.row, generation);
        close(edit);
        context.onNotice(response.row ? `${reason}. The row now shows its current values.` : reason);
      } else {
        context.onNotice(reason);
      }
      log('error', `Row not updated: ${shape}`, `${details.join('\n')}\nError: ${reason}`, 'edit');
    } catch (failure) {
      const reason = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : SAVE_FALLBACK;
      context.onNotice(reason);
      activityLogStore.getState().addEntry('error', `Row not updated: ${shape}`, `${details.join('\n')}\nError: ${reason}`, 'edit');
    } finally {
      setSaving(false);
    }
  };

  /** The user went to another cell: a changed value is saved, as Enter would; an unchanged edit closes. */
  const leave = () => {
    if (!edit) return;
    const meta = columns[edit.column];
    if (!meta || isUnchanged(edit, rows[edit.row]?.[edit.column], meta)) setEdit(null);
    else void save();
  };

  return {
    edit,
    saving,
    canEdit,
    begin,
    leave,
    change: (text: string) => setEdit((current) => current && { ...current, text, isNull: false }),
    setNull: (isNull: boolean) => setEdit((current) => current && { ...current, isNull }),
    cancel: () => setEdit(null),
    save,
  };
}
