// The EXPLAIN statement for a text of the editor, and whether running it for real must be undone.
//
// An Explain Analyze runs the statement: it is always undone, whatever the statement looks like
// (a SELECT may call a function that writes). A user who wants the change runs the statement.

export type ExplainMode = 'explain' | 'explain-analyze';

const PLAN_OPTIONS = 'FORMAT JSON, VERBOSE, COSTS, SETTINGS';
const ANALYZE_OPTIONS = 'ANALYZE, BUFFERS, TIMING';

export interface ExplainRun {
  sql: string;
  /** Run inside a transaction (or savepoint) that is rolled back: every Explain Analyze. */
  rollBack: boolean;
}

export function explainRun(statement: string, mode: ExplainMode): ExplainRun {
  if (mode === 'explain') return { sql: `EXPLAIN (${PLAN_OPTIONS}) ${statement}`, rollBack: false };
  return { sql: `EXPLAIN (${ANALYZE_OPTIONS}, ${PLAN_OPTIONS}) ${statement}`, rollBack: true };
}
