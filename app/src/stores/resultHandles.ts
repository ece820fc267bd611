// A streamed result holds a file of its rows in the core (and, while its rows still arrive, the
// tab's session) under its handle. Once no tab shows a result any more (a new run replaced it,
// its tab was cleared or closed), the page closes its handle itself instead of leaving it to the
// core's own clean-up.
import { dbResultClose, type QueryResult } from '../api';
import { useScriptRunStore, type ScriptRun } from './useScriptRunStore';
import { useTabStore, type QueryTabData } from './useTabStore';

function addHandle(handles: Set<string>, result: QueryResult | null | undefined) {
  if (result?.stream) handles.add(result.stream.handle);
}

/** The handles of every streamed result the tabs show: their last results and their runs' statements. */
export function shownHandles(queryData: Record<string, QueryTabData>, runs: Record<string, ScriptRun>): Set<string> {
  const handles = new Set<string>();
  for (const data of Object.values(queryData)) addHandle(handles, data.results);
  for (const run of Object.values(runs)) for (const statement of run.statements) addHandle(handles, statement.result);
  return handles;
}

function closeDropped(before: Set<string>, after: Set<string>) {
  for (const handle of before) {
    // A handle the core has already let go of (a new run in the tab closes the last run's) is no failure.
    if (!after.has(handle)) dbResultClose(handle).catch(() => undefined);
  }
}

/** Starts closing the handles of results no tab shows any more; returns the function that stops it. */
export function closeDroppedResults(): () => void {
  const stopTabs = useTabStore.subscribe((state, previous) => {
    if (state.queryData === previous.queryData) return;
    const { runs } = useScriptRunStore.getState();
    closeDropped(shownHandles(previous.queryData, runs), shownHandles(state.queryData, runs));
  });
  const stopRuns = useScriptRunStore.subscribe((state, previous) => {
    if (state.runs === previous.runs) return;
    const { queryData } = useTabStore.getState();
    closeDropped(shownHandles(queryData, previous.runs), shownHandles(queryData, state.runs));
  });
  return () => {
    stopTabs();
    stopRuns();
  };
}
