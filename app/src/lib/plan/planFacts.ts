// What a node's fields say that users look for first: spills to disk, hash batches, a Memoize's
// hit rate, rows thrown away by a filter, pruned subplans, heap fetches, workers that did not start.
import type { PlanNode } from './planTypes';

export type PlanFactKind = 'never-executed' | 'sort-spill' | 'hash-batches' | 'temp' | 'memoize' | 'filter' | 'pruned' | 'heap-fetches' | 'workers';

export interface PlanFact {
  kind: PlanFactKind;
  text: string;
  /** Worth a look: the node did more work than it had to. */
  warn: boolean;
}

const BLOCK_BYTES = 8192;

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function count(n: number): string {
  return Math.round(n).toLocaleString('en-US');
}

function percent(part: number, whole: number): string {
  return whole > 0 ? `${Math.round((part / whole) * 100)} %` : '0 %';
}

/** 900 kB, 18.0 MB, 1.20 GB. */
export function formatKb(kb: number): string {
  if (kb >= 1024 * 1024) return `${(kb / (1024 * 1024)).toFixed(2)} GB`;
  if (kb >= 1024) return `${(kb / 1024).toFixed(1)} MB`;
  return `${count(kb)} kB`;
}

/** The sort's space on disk in kB, over the leader and every worker. */
function sortDiskKb(node: PlanNode): number {
  let kb = node.raw['Sort Space Type'] === 'Disk' ? num(node.raw['Sort Space Used']) : 0;
  const workers = node.raw['Workers'];
  if (Array.isArray(workers)) {
    for (const worker of workers as Record<string, unknown>[]) if (worker['Sort Space Type'] === 'Disk') kb += num(worker['Sort Space Used']);
  }
  return kb;
}

/** Temp blocks the node read and wrote itself (EXPLAIN counts its children's in its own). */
function ownTemp(node: PlanNode): { read: number; written: number } {
  if (!node.buffers) return { read: 0, written: 0 };
  let read = node.buffers.tempRead;
  let written = node.buffers.tempWritten;
  for (const child of node.children) {
    if (!child.buffers || child.relationship === 'InitPlan') continue;
    read -= child.buffers.tempRead;
    written -= child.buffers.tempWritten;
  }
  return { read: Math.max(0, read), written: Math.max(0, written) };
}

function sortFacts(node: PlanNode, facts: PlanFact[]): void {
  const kb = sortDiskKb(node);
  if (kb <= 0) return;
  const method = typeof node.raw['Sort Method'] === 'string' ? ` (${node.raw['Sort Method']})` : '';
  facts.push({ kind: 'sort-spill', text: `sort spilled ${formatKb(kb)} to disk${method}`, warn: true });
}

function hashFacts(node: PlanNode, facts: PlanFact[]): void {
  const batches = num(node.raw['Hash Batches']);
  if (batches <= 1) return;
  const planned = num(node.raw['Original Hash Batches']);
  const more = planned > 0 && planned !== batches ? `, planned ${count(planned)}` : '';
  facts.push({ kind: 'hash-batches', text: `hash in ${count(batches)} batches${more}`, warn: true });
}

function memoizeFacts(node: PlanNode, facts: PlanFact[]): void {
  if (!('Cache Hits' in node.raw)) return;
  const hits = num(node.raw['Cache Hits']);
  const lookups = hits + num(node.raw['Cache Misses']);
  const evictions = num(node.raw['Cache Evictions']);
  const overflows = num(node.raw['Cache Overflows']);
  let text = `cache hits ${percent(hits, lookups)} (${count(hits)} of ${count(lookups)})`;
  if (evictions > 0) text += `, ${count(evictions)} evictions`;
  if (overflows > 0) text += `, ${count(overflows)} overflows`;
  facts.push({ kind: 'memoize', text, warn: evictions > 0 || overflows > 0 });
}

// Removed rows are per loop, as the rows are.
function filterFacts(node: PlanNode, facts: PlanFact[]): void {
  const removed = num(node.raw['Rows Removed by Filter']) + num(node.raw['Rows Removed by Join Filter']);
  if (removed <= 0) return;
  const share = removed / (removed + node.actualRows);
  facts.push({ kind: 'filter', text: `filter removed ${count(removed * Math.max(1, node.loops))} rows (${percent(removed, removed + node.actualRows)})`, warn: share >= 0.9 });
}

function scanFacts(node: PlanNode, facts: PlanFact[]): void {
  const pruned = num(node.raw['Subplans Removed']);
  if (pruned > 0) facts.push({ kind: 'pruned', text: `${count(pruned)} subplans pruned`, warn: false });
  const fetches = num(node.raw['Heap Fetches']);
  if (node.nodeType === 'Index Only Scan' && fetches > 0) {
    const rows = node.actualRows * Math.max(1, node.loops);
    facts.push({ kind: 'heap-fetches', text: `heap fetches ${count(fetches)} (${percent(fetches, rows)} of rows)`, warn: fetches > rows / 10 });
  }
  if ('Workers Planned' in node.raw) {
    const planned = num(node.raw['Workers Planned']);
    const launched = 'Workers Launched' in node.raw ? num(node.raw['Workers Launched']) : planned;
    const short = launched < planned;
    facts.push({ kind: 'workers', text: short ? `workers ${launched} of ${planned} planned` : `${planned} workers`, warn: short });
  }
}

/** The facts of a node, the ones worth a look first. */
export function nodeFacts(node: PlanNode, analyzed: boolean): PlanFact[] {
  const facts: PlanFact[] = [];
  if (analyzed && !node.executed) return [{ kind: 'never-executed', text: 'never executed', warn: false }];
  sortFacts(node, facts);
  hashFacts(node, facts);
  const temp = ownTemp(node);
  if (temp.read > 0 || temp.written > 0) {
    facts.push({ kind: 'temp', text: `temp read ${formatKb((temp.read * BLOCK_BYTES) / 1024)}, written ${formatKb((temp.written * BLOCK_BYTES) / 1024)}`, warn: true });
  }
  memoizeFacts(node, facts);
  filterFacts(node, facts);
  scanFacts(node, facts);
  return facts.sort((a, b) => Number(b.warn) - Number(a.warn));
}
