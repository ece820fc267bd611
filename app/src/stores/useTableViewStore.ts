// What a table tab's view was showing, kept while the tab is open so that leaving the tab and
// coming back finds the same sort, filters and page: the view itself is unmounted in between.
import { create } from 'zustand';
import type { FilterOp, GetTableDataRequest, TableFilter } from '../api';
import { useTabStore, type WorkspaceTab } from './useTabStore';

export interface TableSort {
  column: string;
  dir: 'ASC' | 'DESC';
}

/** A filter field as typed: its operation and text, applied or not. */
export interface TableFilterDraft {
  op: FilterOp;
  text: string;
}

export interface TableViewState {
  sort: TableSort | null;
  /** The filters applied, the WHERE condition among them. */
  filters: TableFilter[];
  /** The filter fields as typed, by column name. */
  drafts: Record<string, TableFilterDraft>;
  /** The WHERE condition as typed. */
  where: string;
  /** The page shown and the request that loaded it. */
  position: { page: number; request: GetTableDataRequest } | null;
}

export const EMPTY_TABLE_VIEW: TableViewState = { sort: null, filters: [], drafts: {}, where: '', position: null };

/** The key of a table's view: one open tab per server, database, schema and table. */
export function tableViewKey(serverId: string, schemaName: string, tableName: string, database?: string): string {
  return JSON.stringify(database === undefined ? [serverId, schemaName, tableName] : [serverId, schemaName, tableName, database]);
}

function keyOfTab(tab: WorkspaceTab): string | null {
  switch (tab.type) {
    case 'table':
    case 'view':
    case 'materializedView':
    case 'foreignTable':
      // The tab types that show a relation's rows in the grid.
      return tableViewKey(tab.serverId, tab.metadata.schemaName, tab.metadata.tableName, tab.database);
    default:
      return null;
  }
}

interface TableViewStoreState {
  views: Record<string, TableViewState>;
  update: (key: string, change: Partial<TableViewState>) => void;
}

/** Whether a tab shows the table of `key`: only such a view is kept. */
function isOpen(key: string): boolean {
  return useTabStore.getState().tabs.some((tab) => keyOfTab(tab) === key);
}

export const useTableViewStore = create<TableViewStoreState>()((set) => ({
  views: {},
  update: (key, change) => {
    if (!isOpen(key)) return;
    set((state) => ({ views: { ...state.views, [key]: { ...(state.views[key] ?? EMPTY_TABLE_VIEW), ...change } } }));
  },
}));

/** The saved view of a table, or the empty one. */
export function savedTableView(key: string): TableViewState {
  return useTableViewStore.getState().views[key] ?? EMPTY_TABLE_VIEW;
}

// A closed tab's view goes with it.
useTabStore.subscribe((state) => {
  const { views } = useTableViewStore.getState();
  const open = new Set(state.tabs.map(keyOfTab));
  const kept = Object.fromEntries(Object.entries(views).filter(([key]) => open.has(key)));
  if (Object.keys(kept).length !== Object.keys(views).length) useTableViewStore.setState({ views: kept });
});
