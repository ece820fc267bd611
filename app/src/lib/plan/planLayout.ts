// Positions of the boxes of the plan picture: a tree drawn top-down, children centred under
// their parent. Siblings of one shape beyond the first FOLD_AFTER fold into one group box, and
// collapsed nodes hide their subtrees.
import type { PlanModel, PlanNode } from './planTypes';

export const FOLD_AFTER = 20;
export const BOX_WIDTH = 220;
/** Room for the title, four lines of figures and two of facts. */
export const BOX_HEIGHT = 122;
export const GAP_X = 16;
const GAP_Y = 44;

/** How siblings fold: after how many of one shape, and which nodes stay out of any group. */
export interface FoldRule {
  foldAfter: number;
  /** Ids of nodes never folded (the slowest node and the nodes above it). */
  keep: ReadonlySet<number>;
}

const DEFAULT_FOLD: FoldRule = { foldAfter: FOLD_AFTER, keep: new Set() };

/** The ids of a node and of every node above it. */
export function pathToRoot(node: PlanNode | undefined): Set<number> {
  const ids = new Set<number>();
  for (let at: PlanNode | null | undefined = node; at; at = at.parent) ids.add(at.id);
  return ids;
}

export interface FoldedGroup {
  /** The parent's id and the shape, unique within a plan. */
  key: string;
  parent: PlanNode;
  members: PlanNode[];
  /** Summed wall-clock time of the members and what they ran. */
  inclusiveMs: number;
  /** Summed own time of every node in the members' subtrees. */
  exclusiveMs: number;
}

export type LayoutBox =
  | { kind: 'node'; node: PlanNode; x: number; y: number; hiddenChildren: number }
  | { kind: 'group'; group: FoldedGroup; x: number; y: number };

export interface PlanLayout {
  boxes: LayoutBox[];
  /** Lines from a parent's box (index into boxes) to a child's. */
  edges: Array<[from: number, to: number]>;
  width: number;
  height: number;
}

interface Draft {
  box: LayoutBox;
  children: Draft[];
  width: number;
}

/** Node type and relationship of a node and, recursively, of its children; names left out. */
export function shapeKeys(model: PlanModel): string[] {
  const keys: string[] = new Array(model.nodes.length);
  for (let i = model.nodes.length - 1; i >= 0; i -= 1) {
    const node = model.nodes[i];
    const inner = node.children.map((child) => keys[child.id]).join(',');
    keys[i] = `${node.nodeType}/${node.relationship ?? ''}/${node.subplanName ? 'sub' : ''}(${inner})`;
  }
  return keys;
}

function subtreeExclusive(node: PlanNode): number {
  let sum = node.exclusiveMs;
  for (const child of node.children) sum += subtreeExclusive(child);
  return sum;
}

/**
 * A node's children with same-shape runs beyond `rule.foldAfter` folded into one group each; a kept
 * child is never folded and does not use up a place of its run.
 */
export function foldChildren(node: PlanNode, keys: string[], rule: FoldRule = DEFAULT_FOLD): Array<PlanNode | FoldedGroup> {
  const seen = new Map<string, number>();
  const groups = new Map<string, FoldedGroup>();
  const out: Array<PlanNode | FoldedGroup> = [];
  for (const child of node.children) {
    const key = keys[child.id];
    if (rule.keep.has(child.id)) {
      out.push(child);
      continue;
    }
    const count = (seen.get(key) ?? 0) + 1;
    seen.set(key, count);
    if (count <= rule.foldAfter) {
      out.push(child);
      continue;
    }
    let group = groups.get(key);
    if (!group) {
      group = { key: `${node.id}:${key}`, parent: node, members: [], inclusiveMs: 0, exclusiveMs: 0 };
      groups.set(key, group);
      out.push(group);
    }
    group.members.push(child);
    group.inclusiveMs += child.inclusiveMs;
    group.exclusiveMs += subtreeExclusive(child);
  }
  return out;
}

const NAMING_FIELDS = ['Relation Name', 'Alias', 'Index Name', 'CTE Name', 'Function Name'];

function names(raw: Record<string, unknown>): string[] {
  const found: string[] = [];
  for (const field of NAMING_FIELDS) {
    const value = raw[field];
    if (typeof value === 'string' && value !== '' && !found.includes(value)) found.push(value);
  }
  return found;
}

/**
 * A folded member named by what tells it apart from its siblings of one shape: its subplan's
 * name, and the relation, alias or index it (or the first node below it that has one) reads:
 * "Limit (orders orders_12)" rather than "Limit".
 */
export function memberName(node: PlanNode): string {
  const own = names(node.raw);
  let title = node.title;
  if (own.length === 0) {
    for (let below = node.children[0]; below; below = below.children[0]) {
      const found = names(below.raw);
      if (found.length > 0) {
        title += ` (${found.join(' ')})`;
        break;
      }
    }
  }
  return node.subplanName ? `${node.subplanName}: ${title}` : title;
}

/**
 * The `count` members that took longest (by wall-clock time when the plan was analyzed, else by
 * estimated cost), slowest first; of equals, the earlier in the plan first.
 */
export function slowestMembers(group: FoldedGroup, analyzed: boolean, count: number): PlanNode[] {
  const weight = (node: PlanNode) => (analyzed ? node.inclusiveMs : node.totalCost);
  return [...group.members].sort((a, b) => weight(b) - weight(a) || a.id - b.id).slice(0, count);
}

function draft(node: PlanNode, keys: string[], collapsed: ReadonlySet<number>, rule: FoldRule): Draft {
  const hidden = collapsed.has(node.id);
  const children = hidden
    ? []
    : foldChildren(node, keys, rule).map((item) =>
        'members' in item ? { box: { kind: 'group', group: item, x: 0, y: 0 } as LayoutBox, children: [], width: BOX_WIDTH } : draft(item, keys, collapsed, rule),
      );
  const span = children.reduce((sum, child) => sum + child.width, 0) + GAP_X * Math.max(0, children.length - 1);
  return { box: { kind: 'node', node, x: 0, y: 0, hiddenChildren: hidden ? node.children.length : 0 }, children, width: Math.max(BOX_WIDTH, span) };
}

export function layoutPlan(model: PlanModel, collapsed: ReadonlySet<number> = new Set(), rule: FoldRule = DEFAULT_FOLD): PlanLayout {
  const keys = shapeKeys(model);
  const root = draft(model.root, keys, collapsed, rule);
  const boxes: LayoutBox[] = [];
  const edges: Array<[number, number]> = [];
  let height = 0;
  // Iterative placement: deep plans must not exhaust the call stack twice.
  const stack: Array<{ item: Draft; left: number; depth: number; parent: number }> = [{ item: root, left: 0, depth: 0, parent: -1 }];
  while (stack.length > 0) {
    const { item, left, depth, parent } = stack.pop()!;
    item.box.x = left + (item.width - BOX_WIDTH) / 2;
    item.box.y = depth * (BOX_HEIGHT + GAP_Y);
    height = Math.max(height, item.box.y + BOX_HEIGHT);
    const index = boxes.push(item.box) - 1;
    if (parent >= 0) edges.push([parent, index]);
    const span = item.children.reduce((sum, child) => sum + child.width, 0) + GAP_X * Math.max(0, item.children.length - 1);
    let childLeft = left + (item.width - span) / 2;
    for (const child of item.children) {
      stack.push({ item: child, left: childLeft, depth: depth + 1, parent: index });
      childLeft += child.width + GAP_X;
    }
  }
  return { boxes, edges, width: root.width, height };
}
