import { create } from 'zustand';
import { narrowedChildren, nodeIds, type CoreNarrowed, type TreeNode } from '../features/explorer';

/** Expansion, selection, focus, cached children, loading flags and load errors of the explorer, by node id. */
export interface TreeState {
  expanded: Record<string, boolean>;
  selectedId: string | null;
  focusedId: string | null;
  loadedChildren: Record<string, TreeNode[]>;
  loading: Record<string, boolean>;
  errors: Record<string, string | null>;
  /** The text of the filter box; empty: nothing is narrowed. */
  filter: string;
  /** Long lists the core narrowed, by node id, each with the text it was narrowed for. */
  coreNarrowed: Record<string, CoreNarrowed>;
  /** The children each node shows while the filter narrows the tree; null without a filter. */
  shownChildren: Record<string, TreeNode[]> | null;

  toggleExpanded: (id: string) => void;
  setSelected: (id: string | null) => void;
  setFocused: (id: string | null) => void;
  setChildren: (id: string, children: TreeNode[]) => void;
  setLoading: (id: string, loading: boolean) => void;
  setError: (id: string, error: string | null) => void;
  clearServerData: (serverId: string) => void;
  setFilter: (text: string) => void;
  setCoreNarrowed: (id: string, narrowed: CoreNarrowed) => void;

  isExpanded: (id: string) => boolean;
  isSelected: (id: string) => boolean;
  isFocused: (id: string) => boolean;
  getChildren: (id: string) => TreeNode[];
  /** The children shown: the loaded ones, narrowed by the filter when there is one. */
  getShownChildren: (id: string) => TreeNode[];
  hasLoadedChildren: (id: string) => boolean;
  isLoading: (id: string) => boolean;
  getError: (id: string) => string | null;
}

const NO_CHILDREN: TreeNode[] = [];

/** The ids of the server's node and of every node loaded below it. */
function serverNodeIds(loadedChildren: Record<string, TreeNode[]>, serverId: string): Set<string> {
  const ids = new Set([nodeIds.server(serverId)]);
  const pending = [...ids];
  for (let id = pending.pop(); id !== undefined; id = pending.pop()) {
    for (const child of loadedChildren[id] ?? []) {
      if (!ids.has(child.id)) {
        ids.add(child.id);
        pending.push(child.id);
      }
    }
  }
  return ids;
}

function without<T>(map: Record<string, T>, ids: Set<string>): Record<string, T> {
  return Object.fromEntries(Object.entries(map).filter(([id]) => !ids.has(id)));
}

const initialTreeState = {
  expanded: {},
  selectedId: null,
  focusedId: null,
  loadedChildren: {},
  loading: {},
  errors: {},
  filter: '',
  coreNarrowed: {},
  shownChildren: null,
};

type Narrowing = Pick<TreeState, 'loadedChildren' | 'filter' | 'coreNarrowed'>;

/** What the tree shows of its loaded children once `change` is made. */
function narrowed(state: Narrowing, change: Partial<Narrowing>): Partial<TreeState> {
  const next = { ...state, ...change };
  return { ...change, shownChildren: next.filter === '' ? null : narrowedChildren(next.loadedChildren, next.filter, next.coreNarrowed) };
}

export const useTreeStore = create<TreeState>()((set, get) => ({
  ...initialTreeState,

  toggleExpanded: (id) => set((s) => ({ expanded: { ...s.expanded, [id]: !s.expanded[id] } })),
  setSelected: (id) => set({ selectedId: id }),
  setFocused: (id) => set({ focusedId: id }),
  setChildren: (id, children) => set((s) => narrowed(s, { loadedChildren: { ...s.loadedChildren, [id]: children } })),
  setFilter: (text) => set((s) => narrowed(s, { filter: text, coreNarrowed: text === '' ? {} : s.coreNarrowed })),
  setCoreNarrowed: (id, list) => set((s) => narrowed(s, { coreNarrowed: { ...s.coreNarrowed, [id]: list } })),
  setLoading: (id, loading) => set((s) => ({ loading: { ...s.loading, [id]: loading } })),
  setError: (id, error) => set((s) => ({ errors: { ...s.errors, [id]: error } })),
  clearServerData: (serverId) =>
    set((s) => {
      const ids = serverNodeIds(s.loadedChildren, serverId);
      return {
        ...narrowed(s, { loadedChildren: without(s.loadedChildren, ids), coreNarrowed: without(s.coreNarrowed, ids) }),
        expanded: without(s.expanded, ids),
        loading: without(s.loading, ids),
        errors: without(s.errors, ids),
        selectedId: s.selectedId !== null && ids.has(s.selectedId) ? null : s.selectedId,
      };
    }),

  isExpanded: (id) => get().expanded[id] === true,
  isSelected: (id) => get().selectedId === id,
  isFocused: (id) => get().focusedId === id,
  getChildren: (id) => get().loadedChildren[id] ?? NO_CHILDREN,
  getShownChildren: (id) => (get().shownChildren ?? get().loadedChildren)[id] ?? NO_CHILDREN,
  hasLoadedChildren: (id) => Object.hasOwn(get().loadedChildren, id),
  isLoading: (id) => get().loading[id] === true,
  getError: (id) => get().errors[id] ?? null,
}));
