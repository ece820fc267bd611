import { useCallback, useEffect, useRef, useState } from 'react';
import { dbGetTableData, type ColumnMeta, type Row } from '../../api';
import { failureReason } from '../../lib/failureReason';
import { activityLogStore } from '../../stores/activityLogStore';

export const TABLE_PAGE_SIZE = 100;

const LOAD_FALLBACK = 'Failed to load data';

export interface TablePage {
  columns: ColumnMeta[];
  rows: Row[];
  totalCount: number;
  loading: boolean;
  error: string | null;
  page: number;
  pageCount: number;
  goToPage: (page: number) => void;
}

/** Pages of one table, fetched from the core one page at a time; only the latest request is applied. */
export function useTablePage(schemaName: string, tableName: string, serverId: string): TablePage {
  const [columns, setColumns] = useState<ColumnMeta[]>([]);
  const [rows, setRows] = useState<Row[]>([]);
  const [totalCount, setTotalCount] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [page, setPage] = useState(0);
  const latestRequest = useRef(0);

  const load = useCallback(
    async (pageIndex: number) => {
      const request = ++latestRequest.current;
      const isLatest = () => request === latestRequest.current;
      setPage(pageIndex);
      setLoading(true);
      setError(null);
      try {
        const response = await dbGetTableData(
          { schemaName, tableName, limit: TABLE_PAGE_SIZE, offset: pageIndex * TABLE_PAGE_SIZE },
          serverId,
        );
        if (!isLatest()) return;
        setColumns(response.columns);
        setRows(response.rows);
        setTotalCount(response.totalCount);
      } catch (failure) {
        if (isLatest()) setError(failure instanceof Error ? failure.message : LOAD_FALLBACK);
        const table = `${schemaName}.${tableName}`;
        activityLogStore.getState().addEntry('error', `Failed to load table: ${table}`, failureReason(failure), 'table');
      } finally {
        if (isLatest()) setLoading(false);
      }
    },
    [schemaName, tableName, serverId],
  );

  useEffect(() => {
    void load(0);
  }, [load]);

  return {
    columns,
    rows,
    totalCount,
    loading,
    error,
    page,
    pageCount: Math.ceil(totalCount / TABLE_PAGE_SIZE),
    goToPage: (pageIndex) => void load(pageIndex),
  };
}
