// The one-line name of a plan node, as the classic text plan writes it.
import type { RawPlanNode } from './planTypes';

const AGGREGATE_STRATEGY: Record<string, string> = { Sorted: 'Group', Hashed: 'Hash', Mixed: 'Mixed' };
const JOIN_NODES = new Set(['Nested Loop', 'Merge Join', 'Hash Join']);

function text(raw: RawPlanNode, key: string): string | undefined {
  const value = raw[key];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** "Aggregate" → "Partial HashAggregate"; "Hash Join" → "Hash Left Join"; "ModifyTable" → "Delete". */
function operation(raw: RawPlanNode): string {
  const type = text(raw, 'Node Type') ?? 'Unknown';
  let name = type;
  if (type === 'Aggregate' || type === 'SetOp') {
    name = (AGGREGATE_STRATEGY[text(raw, 'Strategy') ?? ''] ?? '') + type;
    const partial = text(raw, 'Partial Mode');
    if (partial && partial !== 'Simple') name = `${partial} ${name}`;
  } else if (type === 'ModifyTable') {
    name = text(raw, 'Operation') ?? type;
  } else if (JOIN_NODES.has(type)) {
    const join = text(raw, 'Join Type');
    if (join && join !== 'Inner') name = type === 'Nested Loop' ? `${type} ${join} Join` : type.replace(' Join', ` ${join} Join`);
  } else if ((type === 'Index Scan' || type === 'Index Only Scan') && text(raw, 'Scan Direction') === 'Backward') {
    name = `${type} Backward`;
  }
  return raw['Parallel Aware'] === true ? `Parallel ${name}` : name;
}

/** "orders o", "orders", or nothing. */
function target(raw: RawPlanNode): string | undefined {
  const object =
    text(raw, 'Relation Name') ?? text(raw, 'CTE Name') ?? text(raw, 'Function Name') ?? text(raw, 'Table Function Name');
  const alias = text(raw, 'Alias');
  if (!object) return alias && text(raw, 'Node Type') === 'Subquery Scan' ? alias : undefined;
  return alias && alias !== object ? `${object} ${alias}` : object;
}

export function nodeTitle(raw: RawPlanNode): string {
  let title = operation(raw);
  const index = text(raw, 'Index Name');
  const on = target(raw);
  if (index) title += text(raw, 'Node Type') === 'Bitmap Index Scan' ? ` on ${index}` : ` using ${index}`;
  if (on) title += ` on ${on}`;
  return title;
}
