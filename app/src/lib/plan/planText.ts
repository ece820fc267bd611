// The classic indented text form of a plan, written from the model.
import { nodeFacts } from './planFacts';
import type { PlanModel, PlanNode } from './planTypes';

/** Fields shown under a node, in this order, when present. */
const DETAIL_KEYS = [
  'Output',
  'Group Key',
  'Sort Key',
  'Presorted Key',
  'Hash Cond',
  'Merge Cond',
  'Join Filter',
  'Rows Removed by Join Filter',
  'Index Cond',
  'Recheck Cond',
  'Rows Removed by Index Recheck',
  'Filter',
  'Rows Removed by Filter',
  'One-Time Filter',
  'Cache Key',
  'Cache Mode',
  'Heap Fetches',
  'Subplans Removed',
  'Workers Planned',
  'Workers Launched',
];

function fixed(value: number, digits: number): string {
  return value.toFixed(digits);
}

function header(node: PlanNode, analyzed: boolean): string {
  const raw = node.raw;
  let line = `${node.title}  (cost=${fixed(node.startupCost, 2)}..${fixed(node.totalCost, 2)} rows=${node.planRows} width=${Number(raw['Plan Width'] ?? 0)})`;
  if (!analyzed) return line;
  if (!node.executed) return `${line} (never executed)`;
  const startup = Number(raw['Actual Startup Time'] ?? 0);
  const total = Number(raw['Actual Total Time'] ?? 0);
  line += ` (actual time=${fixed(startup, 3)}..${fixed(total, 3)} rows=${node.actualRows} loops=${node.loops})`;
  return line;
}

function detailText(value: unknown): string {
  return Array.isArray(value) ? value.join(', ') : String(value);
}

function buffersLine(node: PlanNode): string | null {
  const b = node.buffers;
  if (!b) return null;
  const parts: string[] = [];
  const shared = [['hit', b.sharedHit], ['read', b.sharedRead], ['dirtied', b.sharedDirtied], ['written', b.sharedWritten]]
    .filter(([, count]) => Number(count) > 0)
    .map(([name, count]) => `${name}=${count}`);
  if (shared.length) parts.push(`shared ${shared.join(' ')}`);
  const temp = [['read', b.tempRead], ['written', b.tempWritten]].filter(([, count]) => Number(count) > 0).map(([name, count]) => `${name}=${count}`);
  if (temp.length) parts.push(`temp ${temp.join(' ')}`);
  return parts.length ? `Buffers: ${parts.join(', ')}` : null;
}

type Raw = Record<string, unknown>;

/** The lines the server writes about a sort's, a hash's and a Memoize's memory and disk. */
function spaceLines(raw: Raw): string[] {
  const lines: string[] = [];
  if (raw['Sort Method'] !== undefined) {
    const space = raw['Sort Space Type'] === 'Disk' ? 'Disk' : 'Memory';
    lines.push(`Sort Method: ${String(raw['Sort Method'])}  ${space}: ${Number(raw['Sort Space Used'] ?? 0)}kB`);
  }
  if (raw['Hash Batches'] !== undefined) {
    const batches = Number(raw['Hash Batches']);
    const original = Number(raw['Original Hash Batches'] ?? batches);
    const buckets = Number(raw['Hash Buckets'] ?? 0);
    const originalBuckets = Number(raw['Original Hash Buckets'] ?? buckets);
    const bucketText = buckets !== originalBuckets ? `${buckets} (originally ${originalBuckets})` : `${buckets}`;
    const batchText = batches !== original ? `${batches} (originally ${original})` : `${batches}`;
    lines.push(`Buckets: ${bucketText}  Batches: ${batchText}  Memory Usage: ${Number(raw['Peak Memory Usage'] ?? 0)}kB`);
  }
  if (raw['Cache Hits'] !== undefined) {
    const fields = ['Hits', 'Misses', 'Evictions', 'Overflows'].map((name) => `${name}: ${Number(raw[`Cache ${name}`] ?? 0)}`);
    lines.push(`${fields.join('  ')}  Memory Usage: ${Number(raw['Peak Memory Usage'] ?? 0)}kB`);
  }
  return lines;
}

/** One line per worker: its times and rows, then its sort's space. */
function workerLines(raw: Raw, analyzed: boolean): string[] {
  const workers = raw['Workers'];
  if (!analyzed || !Array.isArray(workers)) return [];
  const lines: string[] = [];
  for (const worker of workers as Raw[]) {
    const head = `Worker ${Number(worker['Worker Number'] ?? 0)}:  `;
    if (worker['Actual Total Time'] !== undefined) {
      const startup = Number(worker['Actual Startup Time'] ?? 0);
      const total = Number(worker['Actual Total Time']);
      lines.push(`${head}actual time=${fixed(startup, 3)}..${fixed(total, 3)} rows=${Number(worker['Actual Rows'] ?? 0)} loops=${Number(worker['Actual Loops'] ?? 0)}`);
    }
    for (const line of spaceLines(worker)) lines.push(`${head}${line}`);
  }
  return lines;
}

function writeNode(node: PlanNode, analyzed: boolean, lines: string[]): void {
  const depth = node.depth;
  const own = depth === 0 ? '' : `${' '.repeat(6 * depth - 4)}->  `;
  const details = ' '.repeat(depth === 0 ? 2 : 6 * depth + 2);
  if (node.subplanName && depth > 0) lines.push(`${' '.repeat(6 * depth - 4)}${node.subplanName}`);
  lines.push(own + header(node, analyzed));
  for (const key of DETAIL_KEYS) {
    if (node.raw[key] !== undefined) lines.push(`${details}${key}: ${detailText(node.raw[key])}`);
  }
  for (const line of spaceLines(node.raw)) lines.push(details + line);
  const buffers = buffersLine(node);
  if (buffers) lines.push(details + buffers);
  for (const line of workerLines(node.raw, analyzed)) lines.push(details + line);
  const facts = nodeFacts(node, analyzed).filter((fact) => fact.kind !== 'never-executed');
  if (facts.length > 0) lines.push(`${details}Facts: ${facts.map((fact) => fact.text).join('; ')}`);
  for (const child of node.children) writeNode(child, analyzed, lines);
}

export function planText(model: PlanModel): string {
  const lines: string[] = [];
  writeNode(model.root, model.analyzed, lines);
  if (model.planningMs !== undefined) lines.push(`Planning Time: ${fixed(model.planningMs, 3)} ms`);
  for (const trigger of model.triggers) {
    const name = trigger.constraintName ? `Trigger for constraint ${trigger.constraintName}` : `Trigger ${trigger.name}`;
    lines.push(`${name}: time=${fixed(trigger.timeMs, 3)} calls=${trigger.calls}`);
  }
  if (model.jit) lines.push(`JIT: functions=${model.jit.functions} total=${fixed(model.jit.totalMs, 3)} ms`);
  if (model.executionMs !== undefined) lines.push(`Execution Time: ${fixed(model.executionMs, 3)} ms`);
  return lines.join('\n');
}
