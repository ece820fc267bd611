// EXPLAIN (FORMAT JSON) output → the plan model.
import { nodeTitle } from './nodeTitle';
import { computeExclusiveCosts, computeTimes } from './planTiming';
import type { Misestimate, OutsideItem, PlanBuffers, PlanJit, PlanModel, PlanNode, PlanTrigger, RawPlanNode, SlowestItem } from './planTypes';

/** Actual rows this many times above or below the estimate mark a node. */
export const MISESTIMATE_FACTOR = 10;

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function optionalNum(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function optionalText(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function buffersOf(raw: RawPlanNode): PlanBuffers | undefined {
  if (!('Shared Hit Blocks' in raw)) return undefined;
  return {
    sharedHit: num(raw['Shared Hit Blocks']),
    sharedRead: num(raw['Shared Read Blocks']),
    sharedDirtied: num(raw['Shared Dirtied Blocks']),
    sharedWritten: num(raw['Shared Written Blocks']),
    tempRead: num(raw['Temp Read Blocks']),
    tempWritten: num(raw['Temp Written Blocks']),
    localHit: num(raw['Local Hit Blocks']),
    localRead: num(raw['Local Read Blocks']),
  };
}

/** Nodes whose rows say nothing about the estimate: bitmaps report no rows. */
const ROWLESS_NODES = new Set(['BitmapAnd', 'BitmapOr']);

/**
 * Per-loop actual rows against the per-loop estimate; nothing for a node that never ran or whose
 * rows are not counted. A node stopped early (see stoppedEarly) is judged on more rows only: the
 * estimate is for a full run, and its parent asked for fewer.
 */
export function misestimateOf(
  node: Pick<PlanNode, 'executed' | 'actualRows' | 'planRows'> & { nodeType?: string },
  cutShort = false,
): Misestimate | undefined {
  if (!node.executed || ROWLESS_NODES.has(node.nodeType ?? '')) return undefined;
  const actual = Math.max(node.actualRows, 1);
  const planned = Math.max(node.planRows, 1);
  const factor = actual >= planned ? actual / planned : planned / actual;
  if (!Number.isFinite(factor) || factor < MISESTIMATE_FACTOR) return undefined;
  if (cutShort && actual < planned) return undefined;
  return { factor, direction: actual > planned ? 'under' : 'over' };
}

/** Nodes that read all of their input before they return a row. */
function readsAllInput(node: PlanNode): boolean {
  switch (node.nodeType) {
    case 'Sort':
    case 'Hash':
      return true;
    case 'Aggregate':
    case 'SetOp':
      return node.raw['Strategy'] !== 'Sorted';
    default:
      return false;
  }
}

/**
 * Whether a node may have been stopped before its last row: a Limit above it (with nothing
 * between that reads all its input), the inner side of a semi or anti join (one match is
 * enough), either side of a Merge Join (it stops when one side ends). One step per node, from
 * the parent's answer.
 */
function stoppedEarly(nodes: PlanNode[]): boolean[] {
  const stopped: boolean[] = new Array(nodes.length).fill(false);
  for (const node of nodes) {
    const parent = node.parent;
    if (!parent || node.relationship === 'InitPlan' || node.relationship === 'SubPlan') continue;
    if (readsAllInput(parent)) continue;
    const join = parent.raw['Join Type'];
    stopped[node.id] =
      stopped[parent.id] ||
      parent.nodeType === 'Limit' ||
      parent.nodeType === 'Merge Join' ||
      (node.relationship === 'Inner' && (join === 'Semi' || join === 'Anti'));
  }
  return stopped;
}

function buildNodes(rootRaw: RawPlanNode, analyzed: boolean): PlanNode[] {
  const nodes: PlanNode[] = [];
  const visit = (raw: RawPlanNode, parent: PlanNode | null) => {
    const loops = num(raw['Actual Loops']);
    const node: PlanNode = {
      id: nodes.length,
      raw,
      nodeType: optionalText(raw['Node Type']) ?? 'Unknown',
      title: nodeTitle(raw),
      relationship: optionalText(raw['Parent Relationship']),
      subplanName: optionalText(raw['Subplan Name']),
      parent,
      children: [],
      depth: parent ? parent.depth + 1 : 0,
      startupCost: num(raw['Startup Cost']),
      totalCost: num(raw['Total Cost']),
      planRows: num(raw['Plan Rows']),
      exclusiveCost: 0,
      executed: analyzed && loops > 0,
      loops,
      actualRows: num(raw['Actual Rows']),
      processes: 1,
      parallel: false,
      inclusiveMs: 0,
      cpuMs: 0,
      exclusiveMs: 0,
      exclusiveCpuMs: 0,
      exclusiveErrorMs: 0,
      buffers: buffersOf(raw),
    };
    nodes.push(node);
    parent?.children.push(node);
    const plans = raw['Plans'];
    if (Array.isArray(plans)) for (const child of plans) if (isObject(child)) visit(child, node);
  };
  visit(rootRaw, null);
  return nodes;
}

function triggersOf(top: Record<string, unknown>): PlanTrigger[] {
  const list = top['Triggers'];
  if (!Array.isArray(list)) return [];
  return list.filter(isObject).map((raw) => {
    const trigger: PlanTrigger = {
      name: optionalText(raw['Trigger Name']) ?? 'trigger',
      timeMs: num(raw['Time']),
      calls: num(raw['Calls']),
    };
    const constraintName = optionalText(raw['Constraint Name']);
    const relation = optionalText(raw['Relation']);
    if (constraintName) trigger.constraintName = constraintName;
    if (relation) trigger.relation = relation;
    return trigger;
  });
}

function jitOf(top: Record<string, unknown>): PlanJit | undefined {
  const jit = top['JIT'];
  if (!isObject(jit)) return undefined;
  const timing = isObject(jit['Timing']) ? jit['Timing'] : {};
  const total = isObject(timing['Total']) ? num(timing['Total']['Total']) : num(timing['Total']);
  return { functions: num(jit['Functions']), totalMs: total };
}

/**
 * The time of an analyzed run outside every node: planning; the triggers; JIT compilation and
 * the rest, as far as the execution time holds more than the nodes and triggers.
 */
function outsideOf(nodes: PlanNode[], triggers: PlanTrigger[], planningMs: number | undefined, executionMs: number | undefined, jit: PlanJit | undefined): OutsideItem[] {
  const items: OutsideItem[] = [];
  if (planningMs !== undefined) items.push({ kind: 'planning', ms: planningMs });
  for (const trigger of triggers) items.push({ kind: 'trigger', trigger, ms: trigger.timeMs });
  if (executionMs === undefined) return items;
  const nodeMs = nodes.reduce((sum, node) => sum + node.exclusiveMs, 0);
  const triggerMs = triggers.reduce((sum, trigger) => sum + trigger.timeMs, 0);
  let left = Math.max(0, executionMs - nodeMs - triggerMs);
  if (jit) {
    const jitMs = Math.min(jit.totalMs, left);
    items.push({ kind: 'jit', jit, ms: jitMs });
    left -= jitMs;
  }
  items.push({ kind: 'rest', ms: left });
  return items;
}

/** The item with the most time, among the nodes' own times and the items outside them. */
function slowestOf(nodes: PlanNode[], outside: OutsideItem[]): SlowestItem | undefined {
  let slowest: SlowestItem | undefined;
  for (const node of nodes) {
    if (node.executed && (!slowest || node.exclusiveMs > slowest.ms)) slowest = { kind: 'node', node, ms: node.exclusiveMs };
  }
  for (const item of outside) if (!slowest || item.ms > slowest.ms) slowest = item;
  return slowest;
}

/** The first element of EXPLAIN's JSON array, from the array itself, its text, or the element. */
function topOf(output: unknown): Record<string, unknown> {
  let value = output;
  if (typeof value === 'string') value = JSON.parse(value) as unknown;
  if (Array.isArray(value)) value = value[0];
  if (!isObject(value) || !isObject(value['Plan'])) throw new Error('Not the JSON of an EXPLAIN: no "Plan" found');
  return value;
}

export function parsePlan(output: unknown): PlanModel {
  const top = topOf(output);
  const rootRaw = top['Plan'] as RawPlanNode;
  const analyzed = 'Actual Loops' in rootRaw || 'Execution Time' in top;
  const nodes = buildNodes(rootRaw, analyzed);
  const triggers = triggersOf(top);
  const executionMs = optionalNum(top['Execution Time']);
  const settings: Record<string, string> = {};
  if (isObject(top['Settings'])) for (const [key, value] of Object.entries(top['Settings'])) settings[key] = String(value);

  computeExclusiveCosts(nodes);
  const planningMs = optionalNum(top['Planning Time']);
  const jit = jitOf(top);
  let outside: OutsideItem[] = [];
  if (analyzed) {
    computeTimes(nodes, triggers, executionMs, settings['parallel_leader_participation'] === 'off');
    const stopped = stoppedEarly(nodes);
    for (const node of nodes) node.misestimate = misestimateOf(node, stopped[node.id]);
    outside = outsideOf(nodes, triggers, planningMs, executionMs, jit);
  }
  const model: PlanModel = {
    root: nodes[0],
    nodes,
    analyzed,
    triggers,
    settings,
    totalMs: executionMs !== undefined ? executionMs + (planningMs ?? 0) : nodes[0].inclusiveMs,
    outside,
    source: top,
  };
  if (planningMs !== undefined) model.planningMs = planningMs;
  if (executionMs !== undefined) model.executionMs = executionMs;
  if (jit) model.jit = jit;
  if (analyzed) model.slowest = slowestOf(nodes, outside);
  return model;
}
