// Performance marks of the page's start-up. The window reads them when it is started with
// --report-startup (the benchmarks do); otherwise they are two entries nobody looks at.
import { useLayoutEffect } from 'react';

export const SCRIPT_START_MARK = 'vantora:script-start';
export const FIRST_RENDER_MARK = 'vantora:first-render';

/** Marks the moment the application's script starts running (its imports evaluated). */
export function markScriptStart(): void {
  performance.mark(SCRIPT_START_MARK);
}

/** Rendered beside the application: marks its first committed render, once. */
export function FirstRenderMark(): null {
  useLayoutEffect(() => {
    if (performance.getEntriesByName(FIRST_RENDER_MARK, 'mark').length === 0) performance.mark(FIRST_RENDER_MARK);
  }, []);
  return null;
}
