// The export each view owner (a query tab, a table) has under way, or last saw fail. It lives
// here, not in the view, so that the progress bar and Cancel are there again when the user comes
// back to a view that was left while its export ran. In memory only.
import { create } from 'zustand';

/** What the core reports of a running export, and the row estimate it is measured against. */
export interface ExportFigures {
  rows: number;
  bytes: number;
  elapsedMs: number;
  /** Rows expected (the grid's count or estimate); unknown for a query. */
  estimate?: number;
}

export type ExportPhase =
  | { kind: 'idle' }
  | { kind: 'running'; exportId: string; path: string; figures: ExportFigures; cancelling: boolean }
  | { kind: 'failed'; message: string };

const IDLE_EXPORT: ExportPhase = Object.freeze({ kind: 'idle' });

interface ExportStoreState {
  phases: Record<string, ExportPhase>;
  /** Sets the owner's phase; an idle owner is forgotten. */
  setPhase: (owner: string, phase: ExportPhase) => void;
  /** Changes the owner's phase from what it is now (a progress answer arriving late). */
  updatePhase: (owner: string, change: (now: ExportPhase) => ExportPhase) => void;
}

export const useExportStore = create<ExportStoreState>()((set) => {
  const put = (phases: Record<string, ExportPhase>, owner: string, phase: ExportPhase) => {
    const next = { ...phases };
    if (phase.kind === 'idle') delete next[owner];
    else next[owner] = phase;
    return { phases: next };
  };
  return {
    phases: {},
    setPhase: (owner, phase) => set((state) => put(state.phases, owner, phase)),
    updatePhase: (owner, change) =>
      set((state) => put(state.phases, owner, change(state.phases[owner] ?? IDLE_EXPORT))),
  };
});

export function useExportPhase(owner: string): ExportPhase {
  return useExportStore((state) => state.phases[owner] ?? IDLE_EXPORT);
}
