import { useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { TableVirtuoso } from 'react-virtuoso';
import type { ColumnMeta, Row } from '../../api';
import { formatCount } from '../../lib/format';
import { DELIMITED_NULL_POLICY, JSON_NAMES_POLICY, toCsv, toInserts, toJson, toTsv } from '../../lib/gridCopy';
import { DataCell, truncatedLookup } from '../DataCell/DataCell';
import { ExportControl } from '../ExportRows/ExportControl';
import { LockWaitNote } from '../LockWait/LockWaitNote';
import { useLockWait } from '../LockWait/useLockWait';
import { CellViewer } from './CellViewer';
import { FilterRow } from './FilterRow';
import { GridMenu, type MenuItem } from './GridMenu';
import { Pagination } from './Pagination';
import { useCellEdit, type CellEdit } from './useCellEdit';
import type { ExactCountControl } from './useExactCount';
import { useGridSelection, type CellPosition } from './useGridSelection';
import { useTablePage, type SortState } from './useTablePage';
import classes from './TableDataView.module.css';

export interface TableDataViewProps {
  schemaName: string;
  tableName: string;
  serverId: string;
  /** The table's database (undefined: the server's default). */
  database?: string;
}

/** "≈ 10.0 M" style text of an estimated row count. */
export function formatEstimate(count: number): string {
  if (count >= 1e9) return `${(count / 1e9).toFixed(1)} G`;
  if (count >= 1e6) return `${(count / 1e6).toFixed(1)} M`;
  if (count >= 1e3) return `${(count / 1e3).toFixed(1)} K`;
  return String(count);
}

/**
 * How a table without a key is paged: the core reads it in physical order (by row position) with
 * cursors where it can, else by offset.
 */
function keylessNote(keyset: boolean, sorted: boolean): string | null {
  if (!keyset) return 'No key: pages by position, rows may shift while the table changes';
  return sorted ? null : 'No key: rows in physical order';
}

/** An inheritance parent's pages hold its own rows only. */
function childTablesNote(excluded: number | undefined): string | null {
  if (!excluded) return null;
  const tables = excluded === 1 ? '1 inheriting table' : `${formatCount(excluded)} inheriting tables`;
  return `This table's own rows only: rows of ${tables} not included`;
}

/** Ascending, descending, then no sort. */
function nextSort(current: SortState | null, column: string): SortState | null {
  if (current?.column !== column) return { column, dir: 'ASC' };
  return current.dir === 'ASC' ? { column, dir: 'DESC' } : null;
}

/** A field of the filter row (or any control) inside the grid, which handles its own keys. */
function isFormField(target: EventTarget): boolean {
  return target instanceof Element && target.closest('input, select, textarea, button') !== null;
}

function isBodyCell(target: EventTarget): boolean {
  return target instanceof Element && target.closest('tbody td') !== null;
}

async function copyText(text: string) {
  await navigator.clipboard.writeText(text);
}

/** The rows of one table, a page of 100 at a time: sort, filter, select, copy and edit. */
export function TableDataView({ schemaName, tableName, serverId, database }: TableDataViewProps) {
  const table = useTablePage(schemaName, tableName, serverId, database);
  const { columns, rows, totalCount, facts, cuts, loading, error, page, pageCount, sort } = table;
  const lockWait = useLockWait(table.loadingExecutionId);
  const selection = useGridSelection(table.generation);
  const [notice, setNotice] = useState<string | null>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [viewing, setViewing] = useState<CellPosition | null>(null);
  const editing = useCellEdit({
    schemaName,
    tableName,
    serverId,
    database,
    columns,
    rows,
    facts,
    generation: table.generation,
    replaceRow: table.replaceRow,
    onNotice: setNotice,
  });

  const isTruncated = useMemo(() => truncatedLookup(cuts.truncatedValues, columns), [cuts.truncatedValues, columns]);

  if (loading && rows.length === 0 && columns.length === 0) {
    return (
      <div className={classes.centred}>
        <div>
          Loading data...
          <LockWaitNote wait={lockWait} className={classes.lockWait} />
        </div>
      </div>
    );
  }
  if (error !== null) return <div className={`${classes.centred} ${classes.error}`}>{error}</div>;

  const selected = () => {
    const b = selection.bounds();
    if (!b) return { rows: [] as Row[], cells: [] as Row[], columns: [] as ColumnMeta[] };
    const chosenRows = rows.slice(b.top, b.bottom + 1);
    const cells = chosenRows.map((row) => row.slice(b.left, b.right + 1));
    return { rows: chosenRows, cells, columns: columns.slice(b.left, b.right + 1) };
  };
  const copySelection = () => {
    const chosen = selected();
    if (chosen.cells.length > 0) void copyText(toTsv(chosen.cells, chosen.columns));
  };

  // A value the core cut short is not held in full: editing it would write the cut text back.
  const beginEdit = (position: CellPosition) => {
    const column = columns[position.column];
    if (column && editing.canEdit(column) && isTruncated(position.row, position.column)) {
      setNotice('This value was cut short when loaded, so it cannot be edited here.');
      return;
    }
    editing.begin(position);
  };

  const onGridKey = (event: KeyboardEvent<HTMLDivElement>) => {
    // Keys typed in the filter row belong to its fields: Ctrl+A, Enter and the arrows there
    // must not select, edit or move in the grid.
    if (editing.edit || isFormField(event.target)) return;
    const ctrl = event.ctrlKey || event.metaKey;
    if (ctrl && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      selection.selectAll(rows.length, columns.length);
    } else if (ctrl && event.key.toLowerCase() === 'c') {
      event.preventDefault();
      copySelection();
    } else if (event.key === 'Enter' && selection.focus) {
      event.preventDefault();
      beginEdit(selection.focus);
    } else if (event.key === 'Escape') {
      selection.clear();
    } else if (event.key.startsWith('Arrow') && selection.focus) {
      event.preventDefault();
      const { row, column } = selection.focus;
      const delta = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] }[event.key] ?? [0, 0];
      const target = {
        row: Math.min(Math.max(row + delta[0], 0), rows.length - 1),
        column: Math.min(Math.max(column + delta[1], 0), columns.length - 1),
      };
      selection.select(target, event.shiftKey);
    }
  };

  const onCellMouseDown = (event: MouseEvent, position: CellPosition) => {
    // The grid itself takes the keyboard (Enter, Ctrl+C, arrows) from whatever field had it;
    // the default would hand the focus to the scroller inside it and start a text selection.
    event.preventDefault();
    gridRef.current?.focus({ preventScroll: true });
    const edit = editing.edit;
    if (edit && (edit.row !== position.row || edit.column !== position.column)) editing.leave();
    if (event.button === 2 && selection.isSelected(position)) return;
    selection.select(position, event.shiftKey);
  };

  const menuItems: MenuItem[] = [
    // Copy takes the selected cells; the other forms take the selected rows whole, every one of them.
    { label: 'Copy', action: copySelection, hint: `Tab-separated: ${DELIMITED_NULL_POLICY}` },
    { label: 'Copy rows as CSV', action: () => void copyText(toCsv(selected().rows, columns)), hint: DELIMITED_NULL_POLICY },
    { label: 'Copy rows as JSON', action: () => void copyText(toJson(selected().rows, columns)), hint: JSON_NAMES_POLICY },
    {
      label: 'Copy rows as INSERT',
      action: () => void copyText(toInserts(selected().rows, columns, schemaName, tableName, facts.readOnlyColumns)),
    },
    { label: 'View value', action: () => setViewing(selection.focus) },
  ];

  const countText = facts.countIsEstimate
    ? `≈ ${formatEstimate(totalCount)} rows (estimate)`
    : `${formatCount(totalCount)} rows`;
  const keyset = facts.paging === 'keyset';
  const keylessText = facts.keyColumns.length === 0 && rows.length > 0 ? keylessNote(keyset, sort !== null) : null;
  const childText = childTablesNote(facts.excludedChildTables);
  const showPaging = pageCount > 1 || facts.hasMore || facts.hasPrevious;
  const viewed = viewing ? rows[viewing.row]?.[viewing.column] : undefined;

  return (
    <div className={classes.view}>
      <div className={classes.headerBar}>
        <h3 className={classes.title}>{`${schemaName}.${tableName}`}</h3>
        {facts.readOnlyReason && <span className={classes.note}>{facts.readOnlyReason}</span>}
        {cuts.rowsTruncatedAt !== undefined && (
          <span className={classes.truncatedNotice}>{`result truncated at ${formatCount(cuts.rowsTruncatedAt)} rows`}</span>
        )}
        <span className={classes.exportEntry}>
          <ExportControl
            owner={JSON.stringify(['table', serverId, schemaName, tableName, database ?? null])}
            serverId={serverId}
            database={database}
            baseName={tableName}
            estimate={totalCount}
            source={() => ({
              table: {
                schemaName,
                tableName,
                filters: table.filters.length > 0 ? table.filters : undefined,
                orderBy: sort?.column,
                orderDir: sort?.dir,
              },
            })}
          />
        </span>
      </div>
      {(notice ?? table.softError) && (
        <div role="alert" className={classes.notice}>
          <span>{notice ?? table.softError}</span>
          <button type="button" className={classes.noticeClose} aria-label="Dismiss" onClick={() => setNotice(null)}>
            ×
          </button>
        </div>
      )}
      <div
        ref={gridRef}
        className={classes.tableArea}
        tabIndex={0}
        role="grid"
        aria-label={`${schemaName}.${tableName} rows`}
        onKeyDown={onGridKey}
        onContextMenu={(event) => {
          // The filter row's fields keep their own menu (paste); cells get the grid's.
          if (!isBodyCell(event.target)) return;
          event.preventDefault();
          if (selection.focus) setMenu({ x: event.clientX, y: event.clientY });
        }}
      >
        <TableVirtuoso
          style={{ height: '100%' }}
          data={rows}
          fixedHeaderContent={() => (
            <>
              <HeaderRow columns={columns} sort={sort} onSort={(name) => table.setSort(nextSort(sort, name))} />
              <FilterRow key={`${schemaName}.${tableName}`} columns={columns} viewKey={table.viewKey} onApply={table.setFilters} />
            </>
          )}
          itemContent={(index, row) => (
            <Cells
              columns={columns}
              row={row}
              rowIndex={index}
              isSelected={selection.isSelected}
              isTruncated={isTruncated}
              edit={editing.edit}
              onMouseDown={onCellMouseDown}
              onDoubleClick={beginEdit}
              onEditText={editing.change}
              onEditNull={editing.setNull}
              onSave={() => void editing.save()}
              onCancel={editing.cancel}
            />
          )}
        />
      </div>
      <div className={classes.footer}>
        <span className={classes.total}>{countText}</span>
        {facts.countIsEstimate && <ExactCountControls control={table.exactCount} />}
        {keylessText && <span className={classes.note}>{keylessText}</span>}
        {childText && <span className={classes.note}>{childText}</span>}
        {loading && (lockWait ? <LockWaitNote wait={lockWait} className={classes.lockWait} /> : <span className={classes.note}>Loading…</span>)}
      </div>
      {showPaging && (
        <Pagination
          page={page}
          pageCount={Math.max(pageCount, page + 1)}
          approximate={facts.countIsEstimate}
          canPrevious={keyset ? facts.hasPrevious : page > 0}
          canNext={keyset ? facts.hasMore : page < pageCount - 1}
          onMove={table.move}
        />
      )}
      {menu && <GridMenu x={menu.x} y={menu.y} items={menuItems} onClose={() => setMenu(null)} />}
      {viewing && columns[viewing.column] && (
        <CellViewer title={columns[viewing.column].name} value={viewed} onClose={() => setViewing(null)} />
      )}
    </div>
  );
}

/** "Count exactly" above the estimate limit; while the count runs, a way to stop it. */
function ExactCountControls({ control }: { control: ExactCountControl }) {
  const { count, start, cancel } = control;
  if (count.state === 'counting') {
    return (
      <>
        <span className={classes.note}>Counting…</span>
        <button type="button" className={classes.linkButton} onClick={cancel}>
          Cancel count
        </button>
      </>
    );
  }
  return (
    <>
      {count.state === 'failed' && <span className={classes.error}>{`Count failed: ${count.message}`}</span>}
      <button type="button" className={classes.linkButton} onClick={start}>
        Count exactly
      </button>
    </>
  );
}

function HeaderRow({
  columns,
  sort,
  onSort,
}: {
  columns: ColumnMeta[];
  sort: SortState | null;
  onSort: (column: string) => void;
}) {
  return (
    <tr>
      {columns.map((column) => {
        const direction = sort?.column === column.name ? sort.dir : null;
        return (
          <th
            key={column.name}
            className={`${classes.headerCell} ${classes.sortable}`}
            aria-sort={direction === 'ASC' ? 'ascending' : direction === 'DESC' ? 'descending' : 'none'}
            title="Sort"
            onClick={() => onSort(column.name)}
          >
            <div>
              {column.name}
              {direction && <span className={classes.arrow}>{direction === 'ASC' ? ' ▲' : ' ▼'}</span>}
            </div>
            <div className={classes.dataType}>{column.dataType}</div>
          </th>
        );
      })}
    </tr>
  );
}

interface CellsProps {
  columns: ColumnMeta[];
  row: Row;
  rowIndex: number;
  isSelected: (position: CellPosition) => boolean;
  /** Whether the core cut the value at this row index and column position short. */
  isTruncated: (row: number, column: number) => boolean;
  edit: CellEdit | null;
  onMouseDown: (event: MouseEvent, position: CellPosition) => void;
  onDoubleClick: (position: CellPosition) => void;
  onEditText: (text: string) => void;
  onEditNull: (isNull: boolean) => void;
  onSave: () => void;
  onCancel: () => void;
}

function Cells({ columns, row, rowIndex, isSelected, isTruncated, edit, onMouseDown, onDoubleClick, ...editor }: CellsProps) {
  return (
    <>
      {columns.map((column, columnIndex) => {
        const position = { row: rowIndex, column: columnIndex };
        if (edit && edit.row === rowIndex && edit.column === columnIndex) {
          return <EditorCell key={columnIndex} edit={edit} {...editor} />;
        }
        const selected = isSelected(position);
        return (
          <DataCell
            key={columnIndex}
            value={row[columnIndex]}
            dataType={column.dataType}
            cellClass={selected ? `${classes.cell} ${classes.selected}` : classes.cell}
            nullClass={classes.null}
            truncated={isTruncated(rowIndex, columnIndex)}
            aria-selected={selected}
            onMouseDown={(event) => onMouseDown(event, position)}
            onDoubleClick={() => onDoubleClick(position)}
          />
        );
      })}
    </>
  );
}

function EditorCell({
  edit,
  onEditText,
  onEditNull,
  onSave,
  onCancel,
}: { edit: CellEdit } & Pick<CellsProps, 'onEditText' | 'onEditNull' | 'onSave' | 'onCancel'>) {
  return (
    <td className={`${classes.cell} ${classes.editing}`}>
      <input
        aria-label="Cell value"
        className={classes.editor}
        autoFocus
        value={edit.isNull ? '' : edit.text}
        placeholder={edit.isNull ? 'NULL' : ''}
        onChange={(event) => onEditText(event.target.value)}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Enter') onSave();
          if (event.key === 'Escape') onCancel();
        }}
      />
      <button
        type="button"
        className={edit.isNull ? `${classes.nullToggle} ${classes.nullOn}` : classes.nullToggle}
        aria-pressed={edit.isNull}
        title="Set NULL"
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => onEditNull(!edit.isNull)}
      >
        NULL
      </button>
    </td>
  );
}
