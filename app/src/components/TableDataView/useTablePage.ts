import { useCallback, useEffect, useRef, useState } from 'react';
import {
  dbCancelQuery,
  dbGetTableData,
  type ColumnMeta,
  type GetTableDataRequest,
  type GetTableDataResponse,
  type ResultCuts,
  type Row,
  type TableFilter,
} from '../../api';
import { coreFailureText, failureReason, ownErrorText } from '../../lib/failureReason';
import { activityLogStore } from '../../stores/activityLogStore';
import { savedTableView, tableViewKey, useTableViewStore } from '../../stores/useTableViewStore';
import { useExactCount, type ExactCountControl } from './useExactCount';

export const TABLE_PAGE_SIZE = 100;

const LOAD_FALLBACK = 'Failed to load data';

export type PageMove = 'first' | 'previous' | 'next' | 'last';

export interface SortState {
  column: string;
  dir: 'ASC' | 'DESC';
}

/** What the grid needs to know about the table beyond its rows. */
export interface TableFacts {
  keyColumns: string[];
  readOnlyColumns: string[];
  readOnlyReason?: string;
  /** Tables inheriting from this one, whose rows are not in its pages. */
  excludedChildTables?: number;
  paging: 'keyset' | 'offset';
  countIsEstimate: boolean;
  hasMore: boolean;
  hasPrevious: boolean;
}

export interface TablePage {
  /** The key the table's sort, filters, page and filter fields are kept under for its tab. */
  viewKey: string;
  columns: ColumnMeta[];
  rows: Row[];
  totalCount: number;
  facts: TableFacts;
  /** Where the core's reply budget cut the page, if it did. */
  cuts: ResultCuts;
  loading: boolean;
  /** The execution id of the page load running now, if any. */
  loadingExecutionId: string | null;
  error: string | null;
  /** The failure of a sort or filter change: the grid stays, so the user can change it back. */
  softError: string | null;
  page: number;
  pageCount: number;
  sort: SortState | null;
  filters: TableFilter[];
  move: (move: PageMove) => void;
  setSort: (sort: SortState | null) => void;
  setFilters: (filters: TableFilter[]) => void;
  /** The exact count asked for above the estimate limit; it stands for the estimate once known. */
  exactCount: ExactCountControl;
  /** Counts the pages applied: a new one means other rows stand at the same positions. */
  generation: number;
  /** Replaces a row of the page of that generation; a later page is left alone. */
  replaceRow: (index: number, row: Row, generation: number) => void;
}

const NO_FACTS: TableFacts = {
  keyColumns: [],
  readOnlyColumns: [],
  paging: 'offset',
  countIsEstimate: false,
  hasMore: false,
  hasPrevious: false,
};

function factsOf(response: GetTableDataResponse): TableFacts {
  return {
    keyColumns: response.keyColumns ?? [],
    readOnlyColumns: response.readOnlyColumns ?? [],
    readOnlyReason: response.readOnlyReason,
    excludedChildTables: response.excludedChildTables,
    paging: response.paging ?? 'offset',
    countIsEstimate: response.countIsEstimate ?? false,
    hasMore: response.hasMore,
    hasPrevious: response.hasPrevious ?? false,
  };
}

interface Position {
  page: number;
  request: GetTableDataRequest;
}

/**
 * Pages of one table, sorted and filtered in the core. A keyed table pages by position
 * (the cursor of the row next to the page), so any page costs what the first does; other
 * relations page by offset. Only the latest request is applied: each load runs under an
 * execution id of its own, and a newer request (or leaving the view) cancels the one still
 * loading on the server, whose failure is then nobody's concern. The sort, filters and page are
 * kept for the table's tab, so a view opened again shows what it showed when it was left.
 */
export function useTablePage(schemaName: string, tableName: string, serverId: string, database?: string): TablePage {
  const viewKey = tableViewKey(serverId, schemaName, tableName, database);
  const [columns, setColumns] = useState<ColumnMeta[]>([]);
  const [rows, setRows] = useState<Row[]>([]);
  const [totalCount, setTotalCount] = useState(0);
  const [facts, setFacts] = useState<TableFacts>(NO_FACTS);
  const [cuts, setCuts] = useState<ResultCuts>({});
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [softError, setSoftError] = useState<string | null>(null);
  const [page, setPage] = useState(0);
  const [sort, setSortState] = useState<SortState | null>(() => savedTableView(viewKey).sort);
  const [filters, setFiltersState] = useState<TableFilter[]>(() => savedTableView(viewKey).filters);
  const latestRequest = useRef(0);
  const [generation, setGeneration] = useState(0);
  const appliedGeneration = useRef(0);
  const last = useRef<{ response: GetTableDataResponse; position: Position } | null>(null);
  /** The execution id of the load outstanding on the server, if any. */
  const loadingId = useRef<string | null>(null);
  const [loadingExecutionId, setLoadingExecutionId] = useState<string | null>(null);

  const cancelLoad = useCallback(() => {
    const id = loadingId.current;
    loadingId.current = null;
    if (id) dbCancelQuery(id).catch(() => {});
  }, []);

  useEffect(
    () => () => {
      latestRequest.current += 1; // what is still outstanding has no view to go to
      cancelLoad();
    },
    [cancelLoad],
  );

  const fetchPage = useCallback(
    async (position: Position, soft = false) => {
      const request = ++latestRequest.current;
      const isLatest = () => request === latestRequest.current;
      cancelLoad();
      const executionId = crypto.randomUUID();
      loadingId.current = executionId;
      setLoadingExecutionId(executionId);
      setPage(position.page);
      setLoading(true);
      setError(null);
      try {
        const response = await dbGetTableData(serverId, position.request, executionId, database);
        if (!isLatest()) return;
        last.current = { response, position };
        useTableViewStore.getState().update(viewKey, { position });
        appliedGeneration.current += 1;
        setGeneration(appliedGeneration.current);
        setColumns(response.columns);
        setRows(response.rows);
        setTotalCount(response.totalCount);
        setFacts(factsOf(response));
        setCuts({ rowsTruncatedAt: response.rowsTruncatedAt, truncatedValues: response.truncatedValues });
        setSoftError(null);
        // Walking back reached the start: it is the first page, whatever its number was.
        if (position.request.before && response.hasPrevious === false) setPage(0);
      } catch (failure) {
        if (!isLatest()) return;
        const table = `${schemaName}.${tableName}`;
        activityLogStore.getState().addEntry('error', `Failed to load table: ${table}`, failureReason(failure), 'table');
        const coreText = coreFailureText(failure);
        const message = coreText !== undefined ? (soft ? coreText : LOAD_FALLBACK) : (ownErrorText(failure) ?? LOAD_FALLBACK);
        if (soft) setSoftError(message);
        else setError(message);
      } finally {
        if (loadingId.current === executionId) loadingId.current = null;
        setLoadingExecutionId((current) => (current === executionId ? null : current));
        if (isLatest()) setLoading(false);
      }
    },
    [serverId, database, schemaName, tableName, viewKey, cancelLoad],
  );

  const baseRequest = useCallback(
    (sortBy: SortState | null, filterBy: TableFilter[]): GetTableDataRequest => {
      const request: GetTableDataRequest = { schemaName, tableName, limit: TABLE_PAGE_SIZE, offset: 0 };
      if (sortBy) {
        request.orderBy = sortBy.column;
        request.orderDir = sortBy.dir;
      }
      if (filterBy.length > 0) request.filters = filterBy;
      return request;
    },
    [schemaName, tableName],
  );

  useEffect(() => {
    last.current = null;
    const saved = savedTableView(viewKey);
    setSortState(saved.sort);
    setFiltersState(saved.filters);
    void fetchPage(saved.position ?? { page: 0, request: baseRequest(saved.sort, saved.filters) });
  }, [fetchPage, baseRequest, viewKey]);

  const exactCount = useExactCount(schemaName, tableName, serverId, filters, database);
  const counted = facts.countIsEstimate && exactCount.count.state === 'counted' ? exactCount.count.count : null;
  const total = counted ?? totalCount;
  const shownFacts = counted === null ? facts : { ...facts, countIsEstimate: false };
  const pageCount = Math.ceil(total / TABLE_PAGE_SIZE);

  const move = (to: PageMove) => {
    const base = baseRequest(sort, filters);
    const previous = last.current;
    const keyset = previous?.response.paging === 'keyset';
    const current = previous?.position.page ?? page;
    if (to === 'first') return void fetchPage({ page: 0, request: base });
    if (to === 'last') {
      const target = Math.max(0, pageCount - 1);
      if (!keyset) return void fetchPage({ page: target, request: { ...base, offset: target * TABLE_PAGE_SIZE } });
      // The last page holds what is left after whole pages, so page numbers stay aligned.
      const rest = shownFacts.countIsEstimate ? 0 : total % TABLE_PAGE_SIZE;
      return void fetchPage({ page: target, request: { ...base, fromEnd: true, limit: rest || TABLE_PAGE_SIZE } });
    }
    const target = to === 'next' ? current + 1 : Math.max(0, current - 1);
    const cursor = to === 'next' ? previous?.response.lastCursor : previous?.response.firstCursor;
    if (keyset && cursor) {
      const request = to === 'next' ? { ...base, after: cursor } : { ...base, before: cursor };
      return void fetchPage({ page: target, request });
    }
    void fetchPage({ page: target, request: { ...base, offset: target * TABLE_PAGE_SIZE } });
  };

  const setSort = (next: SortState | null) => {
    setSortState(next);
    useTableViewStore.getState().update(viewKey, { sort: next });
    void fetchPage({ page: 0, request: baseRequest(next, filters) }, true);
  };

  const setFilters = (next: TableFilter[]) => {
    setFiltersState(next);
    useTableViewStore.getState().update(viewKey, { filters: next });
    void fetchPage({ page: 0, request: baseRequest(sort, next) }, true);
  };

  const replaceRow = (index: number, row: Row, of: number) => {
    if (of !== appliedGeneration.current) return;
    setRows((held) => held.map((old, i) => (i === index ? row : old)));
  };

  return {
    viewKey,
    columns,
    rows,
    totalCount: total,
    facts: shownFacts,
    cuts,
    loading,
    loadingExecutionId,
    error,
    softError,
    page,
    pageCount,
    sort,
    filters,
    move,
    setSort,
    setFilters,
    exactCount,
    generation,
    replaceRow,
  };
}
