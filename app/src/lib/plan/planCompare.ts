// Two plans of one statement, node against node: which nodes match, and what changed most.
import type { PlanModel, PlanNode } from './planTypes';

export interface NodeChange {
  before?: PlanNode;
  after?: PlanNode;
  /** Own time (own estimated cost when either plan has no actual times), before and after. */
  self: [before: number, after: number];
  /** Actual rows over all loops (estimated rows without actual times). */
  rows: [before: number, after: number];
  loops: [before: number, after: number];
  /** Shared blocks hit and read. */
  buffers: [before: number, after: number];
  /** The matched nodes are of different kinds (a Seq Scan become an Index Scan). */
  changedType: boolean;
}

export interface PlanComparison {
  /** Times are actual times (both plans analyzed), else estimated costs. */
  analyzed: boolean;
  /** Every node of either plan, matched where it could be; the biggest change in own time first. */
  changes: NodeChange[];
}

/** The relation, CTE or function a node reads, with its alias. */
function target(node: PlanNode): string {
  const raw = node.raw;
  const object = raw['Relation Name'] ?? raw['CTE Name'] ?? raw['Function Name'] ?? '';
  return `${String(object)} ${String(raw['Alias'] ?? '')}`.trim();
}

// Passes from strict to loose: a node of the same kind on the same relation, then one on the same
// relation (a new index turns a Seq Scan into an Index Scan), then one of the same kind in the same
// place of its parent.
const KEYS: Array<(node: PlanNode) => string | null> = [
  (node) => `${node.nodeType}|${target(node)}|${node.relationship ?? ''}`,
  (node) => (target(node) ? target(node) : null),
  (node) => `${node.nodeType}|${node.relationship ?? ''}`,
  (node) => (node.children.length > 0 ? node.relationship ?? '' : null),
];

function matchChildren(before: PlanNode[], after: PlanNode[]): Array<[PlanNode, PlanNode]> {
  const pairs: Array<[PlanNode, PlanNode]> = [];
  const taken = new Set<PlanNode>();
  const left = new Set(before);
  for (const key of KEYS) {
    const waiting = new Map<string, PlanNode[]>();
    for (const node of after) {
      if (taken.has(node)) continue;
      const k = key(node);
      if (k !== null) waiting.set(k, [...(waiting.get(k) ?? []), node]);
    }
    for (const node of before) {
      if (!left.has(node)) continue;
      const k = key(node);
      const match = k === null ? undefined : waiting.get(k)?.shift();
      if (!match) continue;
      pairs.push([node, match]);
      taken.add(match);
      left.delete(node);
    }
  }
  return pairs;
}

function figures(node: PlanNode | undefined, analyzed: boolean) {
  if (!node) return { self: 0, rows: 0, loops: 0, buffers: 0 };
  const buffers = node.buffers ? node.buffers.sharedHit + node.buffers.sharedRead : 0;
  if (!analyzed) return { self: node.exclusiveCost, rows: node.planRows, loops: 0, buffers };
  return { self: node.exclusiveMs, rows: node.actualRows * node.loops, loops: node.loops, buffers };
}

function change(before: PlanNode | undefined, after: PlanNode | undefined, analyzed: boolean): NodeChange {
  const a = figures(before, analyzed);
  const b = figures(after, analyzed);
  const result: NodeChange = {
    self: [a.self, b.self],
    rows: [a.rows, b.rows],
    loops: [a.loops, b.loops],
    buffers: [a.buffers, b.buffers],
    changedType: Boolean(before && after && before.title !== after.title),
  };
  if (before) result.before = before;
  if (after) result.after = after;
  return result;
}

/** How much a change weighs: its change in own time, then in buffers, then in rows. */
function weight(item: NodeChange): [number, number, number] {
  return [Math.abs(item.self[1] - item.self[0]), Math.abs(item.buffers[1] - item.buffers[0]), Math.abs(item.rows[1] - item.rows[0])];
}

export function comparePlans(before: PlanModel, after: PlanModel): PlanComparison {
  const analyzed = before.analyzed && after.analyzed;
  const changes: NodeChange[] = [];
  const matchedBefore = new Set<PlanNode>();
  const matchedAfter = new Set<PlanNode>();
  const stack: Array<[PlanNode, PlanNode]> = [[before.root, after.root]];
  while (stack.length > 0) {
    const [a, b] = stack.pop()!;
    matchedBefore.add(a);
    matchedAfter.add(b);
    changes.push(change(a, b, analyzed));
    stack.push(...matchChildren(a.children, b.children));
  }
  for (const node of before.nodes) if (!matchedBefore.has(node)) changes.push(change(node, undefined, analyzed));
  for (const node of after.nodes) if (!matchedAfter.has(node)) changes.push(change(undefined, node, analyzed));
  const weights = new Map(changes.map((item) => [item, weight(item)]));
  changes.sort((x, y) => {
    const [a, b] = [weights.get(x)!, weights.get(y)!];
    return b[0] - a[0] || b[1] - a[1] || b[2] - a[2];
  });
  return { analyzed, changes };
}

/** Whether two statements are one query: the same text but for blanks. */
export function sameStatement(a: string, b: string): boolean {
  const squeeze = (text: string) => text.trim().replace(/\s+/g, ' ').replace(/;$/, '');
  return squeeze(a) === squeeze(b);
}
