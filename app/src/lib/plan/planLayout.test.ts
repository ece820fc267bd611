import { describe, expect, it } from 'vitest';
import { initPlansPlan } from './fixtures/bigPlans';
import { BOX_WIDTH, FOLD_AFTER, layoutPlan, memberName, slowestMembers, type FoldedGroup } from './planLayout';
import { parsePlan } from './parsePlan';
import { planText } from './planText';

const FIXTURES = import.meta.glob<unknown>('./fixtures/*.json', { eager: true, import: 'default' });

function scan(table: number, ms: number) {
  return {
    'Node Type': 'Seq Scan',
    'Parent Relationship': 'Member',
    'Relation Name': `part_${table}`,
    'Actual Total Time': ms,
    'Actual Loops': 1,
    'Actual Rows': 1,
    'Plan Rows': 1,
  };
}

/** An Append over `count` partitions, each scanned in `ms`. */
function appendPlan(count: number, ms = 1) {
  const plans = Array.from({ length: count }, (_, i) => scan(i, ms));
  return [{ Plan: { 'Node Type': 'Append', 'Actual Total Time': count * ms + 5, 'Actual Loops': 1, 'Actual Rows': count, 'Plans': plans }, 'Execution Time': count * ms + 6 }];
}

describe('layoutPlan', () => {
  it.each([
    [FOLD_AFTER, FOLD_AFTER, 0],
    [FOLD_AFTER + 1, FOLD_AFTER, 1],
    [6000, FOLD_AFTER, 5980],
  ])('an Append over %i partitions shows %i scans and folds %i', (count, shown, folded) => {
    const layout = layoutPlan(parsePlan(appendPlan(count)));
    const scans = layout.boxes.filter((box) => box.kind === 'node' && box.node.nodeType === 'Seq Scan');
    const groups = layout.boxes.flatMap((box) => (box.kind === 'group' ? [box.group] : []));
    expect(scans).toHaveLength(shown);
    expect(groups.map((group) => group.members.length)).toEqual(folded ? [folded] : []);
    if (folded) expect(groups[0].inclusiveMs).toBeCloseTo(folded, 6);
    expect(layout.edges).toHaveLength(layout.boxes.length - 1);
  });

  it('lists the slowest members of a 6,000-partition group, by time when analyzed and by cost when not', () => {
    const plan = appendPlan(6000);
    const plans = plan[0].Plan.Plans as Record<string, unknown>[];
    plans[4000] = { ...plans[4000], 'Actual Total Time': 9, 'Total Cost': 1 };
    plans[30] = { ...plans[30], 'Actual Total Time': 3, 'Total Cost': 50 };
    const group = layoutPlan(parsePlan(plan)).boxes.flatMap((box): FoldedGroup[] => (box.kind === 'group' ? [box.group] : []))[0];
    expect(slowestMembers(group, true, 3).map((node) => node.raw['Relation Name'])).toEqual(['part_4000', 'part_30', 'part_20']);
    expect(slowestMembers(group, false, 2).map((node) => node.raw['Relation Name'])).toEqual(['part_30', 'part_4000']);
    expect(slowestMembers(group, true, 10_000)).toHaveLength(5980);
  });

  it('names folded members by what tells them apart', () => {
    const group = layoutPlan(parsePlan(initPlansPlan(30))).boxes.flatMap((box): FoldedGroup[] => (box.kind === 'group' ? [box.group] : []))[0];
    expect(group.members.slice(0, 2).map(memberName)).toEqual([
      'InitPlan 21 (returns $20): Aggregate (orders orders_20 orders_status)',
      'InitPlan 22 (returns $21): Aggregate (orders orders_21 orders_status)',
    ]);
    const limit = parsePlan([{ Plan: { 'Node Type': 'Limit', Plans: [{ 'Node Type': 'Index Scan', 'Relation Name': 'orders', Alias: 'o', 'Index Name': 'orders_pkey' }] } }]);
    expect(memberName(limit.root)).toBe('Limit (orders o orders_pkey)');
  });

  it('folds only siblings of one shape', () => {
    const plan = appendPlan(30);
    const plans = plan[0].Plan.Plans as Record<string, unknown>[];
    plans[25] = { ...plans[25], 'Node Type': 'Index Scan' };
    const layout = layoutPlan(parsePlan(plan));
    const group = layout.boxes.find((box) => box.kind === 'group');
    expect(group?.kind === 'group' && group.group.members.map((node) => node.raw['Relation Name'])).toEqual(
      ['part_20', 'part_21', 'part_22', 'part_23', 'part_24', 'part_26', 'part_27', 'part_28', 'part_29'],
    );
  });

  it('places children below their parent, side by side without overlap, and hides collapsed subtrees', () => {
    const model = parsePlan(FIXTURES['./fixtures/initplan_deep.json']);
    const layout = layoutPlan(model);
    for (const [from, to] of layout.edges) expect(layout.boxes[to].y).toBeGreaterThan(layout.boxes[from].y);
    const rows = new Map<number, number[]>();
    for (const box of layout.boxes) rows.set(box.y, [...(rows.get(box.y) ?? []), box.x]);
    for (const xs of rows.values()) {
      xs.sort((a, b) => a - b);
      for (let i = 1; i < xs.length; i += 1) expect(xs[i] - xs[i - 1]).toBeGreaterThanOrEqual(BOX_WIDTH);
    }
    const collapsed = layoutPlan(model, new Set([0]));
    expect(collapsed.boxes).toHaveLength(1);
    expect(collapsed.boxes[0]).toMatchObject({ kind: 'node', hiddenChildren: 3 });
  });
});

describe('planText', () => {
  it('writes the indented text plan with details, triggers and the totals', () => {
    expect(planText(parsePlan(FIXTURES['./fixtures/fk_delete.json']))).toBe(
      [
        'Delete on parents  (cost=0.00..51.50 rows=0 width=0) (actual time=14.618..14.620 rows=0 loops=1)',
        '  Buffers: shared hit=4017',
        '  ->  Seq Scan on parents  (cost=0.00..51.50 rows=2000 width=6) (actual time=0.075..0.615 rows=2000 loops=1)',
        '        Output: ctid',
        '        Filter: (parents.id <= 2000)',
        '        Rows Removed by Filter: 1000',
        '        Buffers: shared hit=14',
        '        Facts: filter removed 1,000 rows (33 %)',
        'Planning Time: 1.506 ms',
        'Trigger for constraint children_parent_id_fkey: time=12163.290 calls=2000',
        'Execution Time: 12179.863 ms',
      ].join('\n'),
    );
  });

  it('names subplans above their nodes and marks nodes that never ran', () => {
    const text = planText(parsePlan(FIXTURES['./fixtures/cte_init_sub.json'])).split('\n');
    expect(text).toContain('  InitPlan 3 (returns $2)');
    expect(text).toContain('  CTE big');
    const never = parsePlan([{ Plan: { 'Node Type': 'Result', 'Actual Loops': 1, Plans: [{ 'Node Type': 'Seq Scan', 'Relation Name': 't', 'Actual Loops': 0 }] } }]);
    expect(planText(never)).toContain('->  Seq Scan on t  (cost=0.00..0.00 rows=0 width=0) (never executed)');
  });
});
