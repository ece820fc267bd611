import { describe, expect, it } from 'vitest';
import { misestimateOf, parsePlan } from './parsePlan';
import type { PlanModel, PlanNode } from './planTypes';

// Fixtures: EXPLAIN (ANALYZE, BUFFERS, VERBOSE, FORMAT JSON) captured from a PostgreSQL 15 test
// server by fixtures/capture.sh. The references below are worked out by hand from the numbers
// in each file (per-loop time × loops, less what the node ran).
const FIXTURE_FILES = import.meta.glob<unknown>('./fixtures/*.json', { eager: true, import: 'default' });

function fixture(name: string): PlanModel {
  return parsePlan(FIXTURE_FILES[`./fixtures/${name}.json`]);
}

function byTitle(model: PlanModel, title: string, subplanName?: string): PlanNode {
  const found = model.nodes.filter((node) => node.title === title && (subplanName === undefined || node.subplanName === subplanName));
  expect(found, title).toHaveLength(1);
  return found[0];
}

/** Within the server's rounding of the per-loop times (0.0005 ms each, times the loops). */
function expectExclusive(node: PlanNode, reference: number) {
  const tolerance = Math.max(node.exclusiveErrorMs, 1e-9);
  expect(Math.abs(node.exclusiveMs - Math.max(0, reference)), `${node.title}: ${node.exclusiveMs} vs ${reference}`).toBeLessThanOrEqual(tolerance);
}

const FIXTURES = [
  'nested_loop',
  'parallel_leader',
  'parallel_no_leader',
  'cte_init_sub',
  'initplan_deep',
  'memoize',
  'partitions',
  'misestimate',
  'fk_delete',
];

type References = Array<[title: string, reference: number, subplanName?: string]>;

const REFERENCES: Record<string, References> = {
  // 200 inner loops of 1.120 ms each.
  nested_loop: [
    ['Nested Loop', 226.333 - 0.415 - 1.12 * 200],
    ['Seq Scan on customers c', 0.415],
    ['Index Scan using orders_customer on orders o', 1.12 * 200],
  ],
  // Leader and two workers: 3 loops are 3 processes running side by side; the Gather waits on
  // one process's worth (the average).
  parallel_leader: [
    ['Sort', 370.64 - 369.499],
    ['Finalize HashAggregate', 369.499 - 348.003],
    ['Gather', 348.003 - 155.287],
    ['Partial HashAggregate', (155.287 * 3 - 70.504 * 3) / 3],
    ['Parallel Seq Scan on orders', 70.504],
  ],
  // No leader participation: 2 loops, 2 worker processes.
  parallel_no_leader: [
    ['Gather', 459.926 - 238.09],
    ['Partial HashAggregate', (238.09 * 2 - 133.753 * 2) / 2],
    ['Parallel Seq Scan on orders', 133.753],
  ],
  // The CTE runs inside the CTE Scan that reads it, the InitPlan and the SubPlan inside the
  // top node that uses their values.
  cte_init_sub: [
    ['Seq Scan on customers c', 2549.893 - 121.594 - 12.046 * 200],
    ['Seq Scan on orders', 197.916, 'CTE big'],
    ['Aggregate', 121.594 - 67.652, 'InitPlan 3 (returns $2)'],
    ['Seq Scan on orders orders_1', 67.652],
    ['Aggregate', 12.046 * 200 - 12.038 * 200, 'SubPlan 2'],
    ['CTE Scan on big b', 12.038 * 200 - 197.916],
  ],
  // The InitPlan's value is read by the scan below the join: its time is inside that scan.
  initplan_deep: [
    ['Hash Join', 350.494 - 332.217 - 17.36],
    ['Seq Scan on orders o', 332.217 - 255.654],
    ['Aggregate', 255.654 - 182.025, 'InitPlan 1 (returns $0)'],
  ],
  // 20000 probes, 2000 misses that reach the index.
  memoize: [
    ['Nested Loop', 61.216 - 4.926 - 0.002 * 20000],
    ['Memoize', 0.002 * 20000 - 0.001 * 2000],
    ['Index Scan using customers_pkey on customers c', 0.001 * 2000],
  ],
  // Two of four partitions left after pruning.
  partitions: [
    ['Aggregate', 18.432 - 17.919],
    ['Append', 17.919 - 1.725 - 1.293],
    ['Seq Scan on measurements_2024_02 measurements_1', 1.725],
    ['Seq Scan on measurements_2024_03 measurements_2', 1.293],
  ],
  fk_delete: [
    ['Delete on parents', 14.62 - 0.615],
    ['Seq Scan on parents', 0.615],
  ],
};

describe('parsePlan exclusive times', () => {
  it.each(Object.entries(REFERENCES))('%s matches the hand-worked reference', (name, references) => {
    const model = fixture(name);
    for (const [title, reference, subplanName] of references) expectExclusive(byTitle(model, title, subplanName), reference);
  });

  it.each(FIXTURES)('%s: no time is negative and the own times add up to the root time', (name) => {
    const model = fixture(name);
    let sum = 0;
    let error = 0;
    for (const node of model.nodes) {
      expect(node.exclusiveMs, node.title).toBeGreaterThanOrEqual(0);
      expect(node.exclusiveCpuMs, node.title).toBeGreaterThanOrEqual(0);
      sum += node.exclusiveMs;
      error += node.exclusiveErrorMs;
    }
    // Only the rounding clamps away time (a negative own time becomes zero).
    expect(Math.abs(sum - model.root.inclusiveMs)).toBeLessThanOrEqual(2 * error + 1e-6);
  });

  it('parallel nodes carry the CPU time of all their processes beside the wall-clock estimate', () => {
    const withLeader = byTitle(fixture('parallel_leader'), 'Parallel Seq Scan on orders');
    expect(withLeader).toMatchObject({ parallel: true, processes: 3 });
    expect(withLeader.cpuMs).toBeCloseTo(70.504 * 3, 6);
    const noLeader = byTitle(fixture('parallel_no_leader'), 'Partial HashAggregate');
    expect(noLeader).toMatchObject({ parallel: true, processes: 2 });
    expect(noLeader.exclusiveCpuMs).toBeCloseTo(238.09 * 2 - 133.753 * 2, 6);
    expect(byTitle(fixture('parallel_leader'), 'Gather').parallel).toBe(false);
  });
});

describe('parsePlan summary items', () => {
  it('makes the foreign-key trigger its own item and the slowest one', () => {
    const model = fixture('fk_delete');
    expect(model.triggers).toEqual([
      { name: 'RI_ConstraintTrigger_a_16500', constraintName: 'children_parent_id_fkey', relation: 'parents', timeMs: 12163.29, calls: 2000 },
    ]);
    expect(model.slowest).toMatchObject({ kind: 'trigger', ms: 12163.29 });
    expect(model.totalMs).toBeCloseTo(12179.863 + 1.506, 9);
  });

  it.each([
    ['nested_loop', 'Index Scan using orders_customer on orders o'],
    ['cte_init_sub', 'CTE Scan on big b'],
    ['parallel_no_leader', 'Gather'],
  ])('%s: the slowest item is %s', (name, title) => {
    const slowest = fixture(name).slowest;
    expect(slowest?.kind === 'node' && slowest.node.title).toBe(title);
  });

  it('marks nodes whose rows are ten times off the estimate, either way', () => {
    const under = byTitle(fixture('misestimate'), 'Seq Scan on pairs');
    expect(under.misestimate).toEqual({ factor: 100, direction: 'under' });
    const over = byTitle(fixture('cte_init_sub'), 'CTE Scan on big b');
    expect(over.misestimate).toEqual({ factor: 10, direction: 'over' });
    expect(fixture('nested_loop').nodes.filter((node) => node.misestimate)).toEqual([]);
  });

  it.each([
    ['never executed', { executed: false, actualRows: 0, planRows: 1000 }, undefined],
    ['no rows against many', { executed: true, actualRows: 0, planRows: 10 }, { factor: 10, direction: 'over' }],
    ['just under ten times', { executed: true, actualRows: 99, planRows: 10 }, undefined],
    ['zero estimate counts as one', { executed: true, actualRows: 10, planRows: 0 }, { factor: 10, direction: 'under' }],
  ])('misestimate: %s', (_label, node, expected) => {
    expect(misestimateOf(node)).toEqual(expected);
  });

  it('reads planning and execution times and the changed settings', () => {
    const model = fixture('parallel_no_leader');
    expect(model.analyzed).toBe(true);
    expect(model.executionMs).toBe(468.23);
    expect(model.planningMs).toBeGreaterThan(0);
    expect(model.settings.parallel_leader_participation).toBe('off');
  });
});

describe('parsePlan input forms', () => {
  const plain = [{ Plan: { 'Node Type': 'Seq Scan', 'Relation Name': 't', Alias: 't', 'Total Cost': 35.5, 'Plan Rows': 2550 } }];

  it('takes the array, its JSON text or the single element, without actual times', () => {
    for (const input of [plain, JSON.stringify(plain), plain[0]]) {
      const model = parsePlan(input);
      expect(model.analyzed).toBe(false);
      expect(model.slowest).toBeUndefined();
      expect(model.root).toMatchObject({ title: 'Seq Scan on t', exclusiveCost: 35.5, executed: false });
    }
  });

  it.each([[[]], [{}], ['[{"Query": 1}]'], [null]])('refuses what is not an EXPLAIN: %j', (input) => {
    expect(() => parsePlan(input)).toThrow(/EXPLAIN/);
  });
});
