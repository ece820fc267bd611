// The plan model: what the plan view draws, built from the JSON of EXPLAIN (FORMAT JSON).

/** One node of EXPLAIN's JSON, as the server wrote it ("Node Type", "Plans", ...). */
export type RawPlanNode = Record<string, unknown>;

export interface PlanBuffers {
  sharedHit: number;
  sharedRead: number;
  sharedDirtied: number;
  sharedWritten: number;
  tempRead: number;
  tempWritten: number;
  localHit: number;
  localRead: number;
}

/** Actual rows against the estimate, when they differ tenfold or more. */
export interface Misestimate {
  /** How many times larger the bigger of the two is (at least 10). */
  factor: number;
  /** "under": more rows came than the planner expected; "over": fewer. */
  direction: 'under' | 'over';
}

export interface PlanNode {
  /** Position in a pre-order walk of the plan, from 0 at the root. */
  id: number;
  raw: RawPlanNode;
  nodeType: string;
  /** The operation as the text plan names it: "Parallel Seq Scan on orders o". */
  title: string;
  /** "Outer", "Inner", "InitPlan", "SubPlan", "Member", ... */
  relationship?: string;
  /** "CTE big", "InitPlan 1 (returns $0)", "SubPlan 2". */
  subplanName?: string;
  parent: PlanNode | null;
  children: PlanNode[];
  depth: number;

  startupCost: number;
  totalCost: number;
  planRows: number;
  /** Estimated cost of this node alone (its total cost less that of the nodes it includes). */
  exclusiveCost: number;

  /** The node ran at least once (EXPLAIN ANALYZE only). */
  executed: boolean;
  loops: number;
  /** Actual rows per loop, as the server reports them. */
  actualRows: number;
  /** Processes that ran the node: 1 outside a parallel part, else leader and workers that did. */
  processes: number;
  /** Inside a Gather or Gather Merge: its times are per-process estimates. */
  parallel: boolean;
  /** Wall-clock time of the node and everything it ran, in ms (CPU time over processes). */
  inclusiveMs: number;
  /** Time summed over every process and loop, in ms. */
  cpuMs: number;
  /** Wall-clock time of the node alone, never negative. */
  exclusiveMs: number;
  /** CPU time of the node alone over every process, never negative. */
  exclusiveCpuMs: number;
  /** How far exclusiveMs may be off because the server rounds per-loop times to 0.001 ms. */
  exclusiveErrorMs: number;

  misestimate?: Misestimate;
  buffers?: PlanBuffers;
}

export interface PlanTrigger {
  name: string;
  constraintName?: string;
  relation?: string;
  timeMs: number;
  calls: number;
}

export interface PlanJit {
  functions: number;
  totalMs: number;
}

/**
 * Time of a run outside every node: planning, a trigger, JIT compilation, and the rest (the
 * executor's start-up and shut-down, what the server's rounding leaves).
 */
export type OutsideItem =
  | { kind: 'planning'; ms: number }
  | { kind: 'trigger'; trigger: PlanTrigger; ms: number }
  | { kind: 'jit'; jit: PlanJit; ms: number }
  | { kind: 'rest'; ms: number };

/** The item that took the most time: a node's own time, or one outside every node. */
export type SlowestItem = { kind: 'node'; node: PlanNode; ms: number } | OutsideItem;

export interface PlanModel {
  root: PlanNode;
  /** Every node, in pre-order (nodes[i].id === i). */
  nodes: PlanNode[];
  /** Actual times are known (EXPLAIN ANALYZE). */
  analyzed: boolean;
  triggers: PlanTrigger[];
  planningMs?: number;
  executionMs?: number;
  jit?: PlanJit;
  settings: Record<string, string>;
  /**
   * The whole run the percentages refer to: planning and execution time, else the root's time.
   * The nodes' own times and the items outside them add up to it.
   */
  totalMs: number;
  /** Time outside every node, in the order planning, triggers, JIT, the rest (analyzed plans). */
  outside: OutsideItem[];
  slowest?: SlowestItem;
  /** The JSON the model was built from (one element of EXPLAIN's array). */
  source: Record<string, unknown>;
}
