// Inclusive and exclusive times of every node. A node's time includes what it ran: its
// children, its SubPlans, an InitPlan at the node that first reads the InitPlan's value, and a
// CTE at the CTE Scans that read it. Parallel nodes are measured per process.
import type { PlanNode, PlanTrigger } from './planTypes';

/** Performance marks and measures of the plan view: received → painted, and node selection. */
export const PLAN_RECEIVED_MARK = 'vantora-plan-received';
export const PLAN_PAINTED_MEASURE = 'vantora-plan-painted';
export const PLAN_SELECTED_MEASURE = 'vantora-plan-node-selected';

/** Half of the 0.001 ms the server rounds each per-loop time to. */
const ROUNDING_MS = 0.0005;

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function isGather(node: PlanNode): boolean {
  return node.nodeType === 'Gather' || node.nodeType === 'Gather Merge';
}

/** The nearest Gather above each node (nodes in pre-order, so a parent's is known first). */
function nearestGathers(nodes: PlanNode[]): Array<PlanNode | null> {
  const gathers: Array<PlanNode | null> = new Array(nodes.length);
  for (const node of nodes) {
    const parent = node.parent;
    gathers[node.id] = !parent ? null : isGather(parent) ? parent : gathers[parent.id];
  }
  return gathers;
}

/** Processes that ran a node inside a parallel part: workers with loops, and the leader when it had some. */
function processCount(node: PlanNode, gather: PlanNode, leaderOff: boolean): number {
  const workers = node.raw['Workers'];
  if (Array.isArray(workers) && workers.length > 0) {
    let workerLoops = 0;
    let running = 0;
    for (const worker of workers as Record<string, unknown>[]) {
      const loops = num(worker['Actual Loops']);
      workerLoops += loops;
      if (loops > 0) running += 1;
    }
    return Math.max(1, running + (node.loops - workerLoops > 0 ? 1 : 0));
  }
  const launched = num(gather.raw['Workers Launched']);
  return Math.max(1, Math.min(node.loops, launched + (leaderOff ? 0 : 1)));
}

function measure(node: PlanNode, gather: PlanNode | null, leaderOff: boolean): void {
  const perLoop = num(node.raw['Actual Total Time']);
  node.cpuMs = perLoop * node.loops;
  node.parallel = gather !== null;
  node.processes = gather ? processCount(node, gather, leaderOff) : 1;
  node.inclusiveMs = node.cpuMs / node.processes;
}

function cteName(node: PlanNode): string | null {
  return node.relationship === 'InitPlan' && node.subplanName?.startsWith('CTE ') ? node.subplanName.slice(4) : null;
}

/** The keys an InitPlan's value is read by: "$1" for each parameter it returns, "InitPlan 3". */
function initPlanKeys(name: string): string[] {
  const keys: string[] = [];
  const returns = /returns ([^)]*)\)/.exec(name);
  for (const param of returns?.[1].split(',') ?? []) {
    const digits = /\$(\d+)/.exec(param.trim());
    if (digits) keys.push(`$${digits[1]}`);
  }
  const own = /^InitPlan (\d+)/.exec(name);
  if (own) keys.push(`InitPlan ${own[1]}`);
  return keys;
}

const READ_KEY = /\$(\d+)|\(InitPlan (\d+)\)/g;
const SKIPPED_FIELDS = new Set(['Plans', 'Subplan Name', 'Workers', 'Params Evaluated']);

/** The parameter keys a node's expressions read. */
function keysRead(node: PlanNode): string[] {
  const keys: string[] = [];
  for (const [field, value] of Object.entries(node.raw)) {
    if (SKIPPED_FIELDS.has(field)) continue;
    const textValue = typeof value === 'string' ? value : Array.isArray(value) ? value.join(' ') : '';
    if (!textValue.includes('$') && !textValue.includes('InitPlan')) continue;
    for (const match of textValue.matchAll(READ_KEY)) keys.push(match[1] !== undefined ? `$${match[1]}` : `InitPlan ${match[2]}`);
  }
  return keys;
}

/** The parameters a Gather or Gather Merge evaluates before starting its workers. */
function keysEvaluated(node: PlanNode): string[] {
  const list = node.raw['Params Evaluated'];
  return Array.isArray(list) ? list.filter((item): item is string => typeof item === 'string').map((item) => item.trim()) : [];
}

/** The last pre-order id inside each node's subtree. */
function subtreeEnds(nodes: PlanNode[]): number[] {
  const ends: number[] = new Array(nodes.length);
  for (let i = nodes.length - 1; i >= 0; i -= 1) {
    const children = nodes[i].children;
    ends[i] = children.length > 0 ? ends[children[children.length - 1].id] : i;
  }
  return ends;
}

/**
 * The node whose time includes each InitPlan's: a Gather that evaluates the value for its
 * workers, else the deepest node under the InitPlan's parent (outside the InitPlan) whose
 * expressions read the value, else the parent. One pass over the nodes' expressions.
 */
function initPlanOwners(nodes: PlanNode[]): Map<PlanNode, PlanNode> {
  const byKey = new Map<string, PlanNode>();
  const owner = new Map<PlanNode, PlanNode>();
  const byGather = new Set<PlanNode>();
  for (const node of nodes) {
    if (!node.parent || node.relationship !== 'InitPlan' || cteName(node) !== null) continue;
    owner.set(node, node.parent);
    for (const key of initPlanKeys(node.subplanName ?? '')) byKey.set(key, node);
  }
  if (byKey.size === 0) return owner;
  const ends = subtreeEnds(nodes);
  const inside = (node: PlanNode, top: PlanNode) => node.id >= top.id && node.id <= ends[top.id];
  const offer = (reader: PlanNode, key: string, evaluates: boolean) => {
    const initPlan = byKey.get(key);
    const parent = initPlan?.parent;
    if (!initPlan || !parent || reader === parent || !inside(reader, parent) || inside(reader, initPlan)) return;
    if (byGather.has(initPlan)) return;
    if (evaluates) {
      byGather.add(initPlan);
      owner.set(initPlan, reader);
    } else if (reader.depth > owner.get(initPlan)!.depth) {
      owner.set(initPlan, reader);
    }
  };
  for (const node of nodes) {
    if (isGather(node)) for (const key of keysEvaluated(node)) offer(node, key, true);
    for (const key of keysRead(node)) offer(node, key, false);
  }
  return owner;
}

/**
 * The nodes whose time includes each node's: its plan parent, except for InitPlans (the reader
 * of their value) and CTEs (the CTE Scans that read them; null while the share is open).
 */
function owners(nodes: PlanNode[]): Map<PlanNode, PlanNode | null> {
  const owner = new Map<PlanNode, PlanNode | null>();
  const initPlans = initPlanOwners(nodes);
  for (const node of nodes) {
    if (!node.parent) continue;
    if (cteName(node) !== null) owner.set(node, null);
    else owner.set(node, initPlans.get(node) ?? node.parent);
  }
  return owner;
}

interface Owed {
  wall: number;
  cpu: number;
  loops: number;
}

// A parallel node's own time is its CPU time less its children's, spread over its processes; a
// node outside (a Gather too) runs in one process, where wall-clock and CPU time are one.
function subtract(node: PlanNode, owed: Owed): void {
  if (node.parallel) {
    node.exclusiveCpuMs = Math.max(0, node.cpuMs - owed.cpu);
    node.exclusiveMs = node.exclusiveCpuMs / node.processes;
  } else {
    node.exclusiveMs = Math.max(0, node.inclusiveMs - owed.wall);
    node.exclusiveCpuMs = node.exclusiveMs;
  }
  node.exclusiveErrorMs = (ROUNDING_MS * (node.loops + owed.loops)) / node.processes;
}

/**
 * A CTE's time is inside the CTE Scans that read it: each gives up what it has, in plan order.
 * Returns the time that lies outside the root's: a data-modifying CTE runs to completion at the
 * end of the statement, past what its scans read.
 */
function shareCte(cte: PlanNode, scans: PlanNode[]): number {
  let wall = cte.inclusiveMs;
  for (const scan of scans) {
    const taken = Math.min(wall, scan.exclusiveMs);
    if (taken <= 0) continue;
    const share = taken / scan.exclusiveMs;
    scan.exclusiveCpuMs -= scan.exclusiveCpuMs * share;
    scan.exclusiveMs -= taken;
    scan.exclusiveErrorMs += ROUNDING_MS * cte.loops * share;
    wall -= taken;
  }
  if (wall <= 0) return 0;
  if (cte.nodeType === 'ModifyTable') return wall;
  // What no scan of a query accounts for (a rounding remainder) comes off the plan parent.
  const parent = cte.parent;
  if (parent) parent.exclusiveMs = Math.max(0, parent.exclusiveMs - wall);
  return 0;
}

function shareCtes(nodes: PlanNode[]): number {
  const scans = new Map<unknown, PlanNode[]>();
  for (const node of nodes) {
    if (node.nodeType !== 'CTE Scan') continue;
    const name = node.raw['CTE Name'];
    scans.set(name, [...(scans.get(name) ?? []), node]);
  }
  let outside = 0;
  for (const node of nodes) {
    const name = cteName(node);
    if (name !== null) outside += shareCte(node, scans.get(name) ?? []);
  }
  return outside;
}

/**
 * Trigger time the nodes' times already include (BEFORE and per-row triggers run inside the
 * ModifyTable node): what the time outside the nodes cannot hold.
 */
function subtractTriggersInside(nodes: PlanNode[], triggers: PlanTrigger[], executionMs: number | undefined, outsideNodesMs: number): void {
  const triggerMs = triggers.reduce((sum, trigger) => sum + trigger.timeMs, 0);
  if (triggerMs <= 0 || executionMs === undefined) return;
  const outside = Math.max(0, executionMs - nodes[0].inclusiveMs - outsideNodesMs);
  const inside = triggerMs - Math.min(triggerMs, outside);
  const modify = nodes.find((node) => node.nodeType === 'ModifyTable');
  if (inside > 0 && modify) modify.exclusiveMs = Math.max(0, modify.exclusiveMs - inside);
}

/**
 * A Parallel Bitmap Heap Scan's bitmap is built by one process while the others wait for it:
 * its time is inside every process's time of the scan.
 */
function waitedForByAll(child: PlanNode, owner: PlanNode): boolean {
  return owner.nodeType === 'Bitmap Heap Scan' && owner.raw['Parallel Aware'] === true && child.processes < owner.processes;
}

export function computeTimes(nodes: PlanNode[], triggers: PlanTrigger[], executionMs: number | undefined, leaderOff: boolean): void {
  const gathers = nearestGathers(nodes);
  for (const node of nodes) measure(node, gathers[node.id], leaderOff);
  const owner = owners(nodes);
  const owed = new Map<PlanNode, Owed>(nodes.map((node) => [node, { wall: 0, cpu: 0, loops: 0 }]));
  for (const [child, parent] of owner) {
    if (!parent) continue;
    const debt = owed.get(parent)!;
    debt.wall += child.inclusiveMs;
    debt.cpu += waitedForByAll(child, parent) ? child.inclusiveMs * parent.processes : child.cpuMs;
    debt.loops += child.loops;
  }
  for (const node of nodes) subtract(node, owed.get(node)!);
  const outsideNodesMs = shareCtes(nodes);
  subtractTriggersInside(nodes, triggers, executionMs, outsideNodesMs);
}

/** Estimated cost of each node alone: its total cost less that of its children, never negative. */
export function computeExclusiveCosts(nodes: PlanNode[]): void {
  for (const node of nodes) {
    const childCost = node.children.reduce((sum, child) => sum + child.totalCost, 0);
    node.exclusiveCost = Math.max(0, node.totalCost - childCost);
  }
}
