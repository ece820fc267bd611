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

function nearestGather(node: PlanNode): PlanNode | null {
  for (let up = node.parent; up; up = up.parent) if (isGather(up)) return up;
  return null;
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

function measure(node: PlanNode, leaderOff: boolean): void {
  const perLoop = num(node.raw['Actual Total Time']);
  node.cpuMs = perLoop * node.loops;
  const gather = nearestGather(node);
  node.parallel = gather !== null;
  node.processes = gather ? processCount(node, gather, leaderOff) : 1;
  node.inclusiveMs = node.cpuMs / node.processes;
}

function initPlanParams(name: string): RegExp[] {
  const patterns: RegExp[] = [];
  const returns = /returns ([^)]*)\)/.exec(name);
  for (const param of returns?.[1].split(',') ?? []) {
    const digits = /\$(\d+)/.exec(param.trim());
    if (digits) patterns.push(new RegExp(`\\$${digits[1]}(?!\\d)`));
  }
  const own = /^InitPlan (\d+)/.exec(name);
  if (own) patterns.push(new RegExp(`\\(InitPlan ${own[1]}\\)`));
  return patterns;
}

function mentions(node: PlanNode, patterns: RegExp[]): boolean {
  for (const [key, value] of Object.entries(node.raw)) {
    if (key === 'Plans' || key === 'Subplan Name' || key === 'Workers') continue;
    const textValue = typeof value === 'string' ? value : Array.isArray(value) ? value.join(' ') : '';
    if (textValue && patterns.some((pattern) => pattern.test(textValue))) return true;
  }
  return false;
}

/** The deepest node under `parent` (outside `initPlan`) whose expressions read the InitPlan's value. */
function initPlanReader(parent: PlanNode, initPlan: PlanNode): PlanNode {
  const patterns = initPlanParams(initPlan.subplanName ?? '');
  let best = parent;
  const visit = (node: PlanNode) => {
    if (node === initPlan) return;
    if (node !== parent && mentions(node, patterns) && node.depth > best.depth) best = node;
    node.children.forEach(visit);
  };
  if (patterns.length > 0) visit(parent);
  return best;
}

function cteName(node: PlanNode): string | null {
  return node.relationship === 'InitPlan' && node.subplanName?.startsWith('CTE ') ? node.subplanName.slice(4) : null;
}

/**
 * The nodes whose time includes each node's: its plan parent, except for InitPlans (the reader
 * of their value) and CTEs (the CTE Scans that read them; null while the share is open).
 */
function owners(nodes: PlanNode[]): Map<PlanNode, PlanNode | null> {
  const owner = new Map<PlanNode, PlanNode | null>();
  for (const node of nodes) {
    if (!node.parent) continue;
    if (cteName(node) !== null) owner.set(node, null);
    else if (node.relationship === 'InitPlan') owner.set(node, initPlanReader(node.parent, node));
    else owner.set(node, node.parent);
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

/** A CTE's time is inside the CTE Scans that read it: each gives up what it has, in plan order. */
function shareCte(cte: PlanNode, name: string, nodes: PlanNode[]): void {
  let wall = cte.inclusiveMs;
  const scans = nodes.filter((node) => node.nodeType === 'CTE Scan' && node.raw['CTE Name'] === name);
  for (const scan of scans) {
    const taken = Math.min(wall, scan.exclusiveMs);
    if (taken <= 0) continue;
    const share = taken / scan.exclusiveMs;
    scan.exclusiveCpuMs -= scan.exclusiveCpuMs * share;
    scan.exclusiveMs -= taken;
    scan.exclusiveErrorMs += ROUNDING_MS * cte.loops * share;
    wall -= taken;
  }
  // What no scan accounts for (a rounding remainder) comes off the plan parent, never below zero.
  const parent = cte.parent;
  if (wall > 0 && parent) parent.exclusiveMs = Math.max(0, parent.exclusiveMs - wall);
}

/** Trigger time the root's time already includes (BEFORE triggers run inside the ModifyTable node). */
function subtractTriggersInside(nodes: PlanNode[], triggers: PlanTrigger[], executionMs: number | undefined): void {
  const triggerMs = triggers.reduce((sum, trigger) => sum + trigger.timeMs, 0);
  if (triggerMs <= 0 || executionMs === undefined) return;
  const outside = Math.max(0, executionMs - nodes[0].inclusiveMs);
  const inside = triggerMs - Math.min(triggerMs, outside);
  const modify = nodes.find((node) => node.nodeType === 'ModifyTable');
  if (inside > 0 && modify) modify.exclusiveMs = Math.max(0, modify.exclusiveMs - inside);
}

export function computeTimes(nodes: PlanNode[], triggers: PlanTrigger[], executionMs: number | undefined, leaderOff: boolean): void {
  for (const node of nodes) measure(node, leaderOff);
  const owner = owners(nodes);
  const owed = new Map<PlanNode, Owed>(nodes.map((node) => [node, { wall: 0, cpu: 0, loops: 0 }]));
  for (const [child, parent] of owner) {
    if (!parent) continue;
    const debt = owed.get(parent)!;
    debt.wall += child.inclusiveMs;
    debt.cpu += child.cpuMs;
    debt.loops += child.loops;
  }
  for (const node of nodes) subtract(node, owed.get(node)!);
  for (const node of nodes) {
    const name = cteName(node);
    if (name !== null) shareCte(node, name, nodes);
  }
  subtractTriggersInside(nodes, triggers, executionMs);
}

/** Estimated cost of each node alone: its total cost less that of its children, never negative. */
export function computeExclusiveCosts(nodes: PlanNode[]): void {
  for (const node of nodes) {
    const childCost = node.children.reduce((sum, child) => sum + child.totalCost, 0);
    node.exclusiveCost = Math.max(0, node.totalCost - childCost);
  }
}
