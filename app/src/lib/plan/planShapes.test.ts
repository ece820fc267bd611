import { describe, expect, it } from 'vitest';
import { initPlansPlan } from './fixtures/bigPlans';
import { parsePlan } from './parsePlan';
import type { PlanModel, PlanNode } from './planTypes';

// Plans of the shop schema (fixtures/shop_setup.sql), captured from PostgreSQL 15 by
// fixtures/capture.sh. Each reference is worked out by hand from the file: per-loop time × loops
// over the processes, less what the node ran.
const FIXTURE_FILES = import.meta.glob<unknown>('./fixtures/*.json', { eager: true, import: 'default' });

function fixture(name: string): PlanModel {
  return parsePlan(FIXTURE_FILES[`./fixtures/${name}.json`]);
}

/** The node reached from the root by child positions. */
function at(model: PlanModel, ...path: number[]): PlanNode {
  let node = model.root;
  for (const index of path) node = node.children[index];
  return node;
}

type References = Array<[path: number[], reference: number]>;

const REFERENCES: Record<string, References> = {
  // The leader evaluates the InitPlan (55.254 ms) inside the Gather, before its workers start
  // (Params Evaluated: $1); the workers' Filter reads $1 but does not run it.
  shop_initplan_gather: [
    [[], 105.826 - 105.733],
    [[1], 105.733 - 55.254 - 37.767],
    [[1, 0], 37.767 - 32.62],
    [[1, 0, 0], 32.62],
    [[0], 55.254 - 55.238],
    [[0, 0], 55.238 - 40.341],
    [[0, 0, 0], 40.341 - 17.035],
    [[0, 0, 0, 0], 17.035],
  ],
  // One process builds the bitmap (4.247 ms) while the other two wait for it: the scan's wall
  // time holds it once, not a third of it.
  shop_parallel_bitmap: [
    [[], 38.99 - 38.965],
    [[0], 38.965 - 21.855],
    [[0, 0], 21.855 - 17.975],
    [[0, 0, 0], 17.975 - 4.247],
    [[0, 0, 0, 0], 4.247],
  ],
  // The CTE Scan read one row (0.549 ms of the UPDATE); the UPDATE's other 19.248 ms ran after
  // the Limit had finished, outside the root's time: nothing comes off the Limit.
  shop_modifying_cte: [
    [[], 0.551 - 0.549],
    [[0], 19.797 - 5.926],
    [[0, 0], 5.926 - 0.25],
    [[0, 0, 0], 0.25],
    [[1], 0],
  ],
  shop_sort_spill: [
    [[], 532.493 - 42.896],
    [[0], 42.896],
  ],
  shop_hash_batches: [
    [[], 405.289 - 374.644],
    [[0], 374.644 - 67.217 - 101.898],
    [[0, 1], 101.898 - 41.681],
  ],
  // The triggers ran after the insert node (21.555 ms of the 21.7 ms outside it).
  shop_trigger: [
    [[], 0.637 - 0.127],
    [[0], 0.127],
  ],
  shop_limit: [
    [[], 0.016 - 0.014],
    [[0], 0.014 - 0.012],
    [[0, 0], 0.012],
    [[0, 5], 0],
  ],
  shop_initplans: [
    [[], 41.007 - 17.559 - 11.708 - 11.735],
    [[0], 17.559 - 13.604],
    [[2, 0], 7.807],
  ],
};

function expectExclusive(node: PlanNode, reference: number) {
  const tolerance = Math.max(node.exclusiveErrorMs, 1e-9);
  expect(Math.abs(node.exclusiveMs - reference), `${node.title}: ${node.exclusiveMs} vs ${reference}`).toBeLessThanOrEqual(tolerance);
}

const ALL_FIXTURES = Object.keys(FIXTURE_FILES).map((path) => path.replace('./fixtures/', '').replace('.json', ''));

describe('self times in every plan shape', () => {
  it.each(Object.entries(REFERENCES))('%s matches the hand-worked reference', (name, references) => {
    const model = fixture(name);
    for (const [path, reference] of references) expectExclusive(at(model, ...path), reference);
  });

  it.each(ALL_FIXTURES)('%s: own times and the items outside the nodes add up to the run, none negative or non-finite', (name) => {
    const model = fixture(name);
    let error = 0;
    let sum = 0;
    for (const node of model.nodes) {
      for (const value of [node.exclusiveMs, node.exclusiveCpuMs, node.inclusiveMs]) {
        expect(Number.isFinite(value) && value >= 0, `${node.title}: ${value}`).toBe(true);
      }
      sum += node.exclusiveMs;
      error += node.exclusiveErrorMs;
    }
    for (const item of model.outside) {
      expect(Number.isFinite(item.ms) && item.ms >= 0, item.kind).toBe(true);
      sum += item.ms;
    }
    expect(model.totalMs).toBeCloseTo(model.executionMs! + model.planningMs!, 9);
    // Only the clamping of a rounded-off negative own time to zero can add time.
    expect(sum).toBeGreaterThanOrEqual(model.totalMs - 1e-6);
    expect(sum - model.totalMs).toBeLessThanOrEqual(2 * error + 1e-6);
  });

  it('shows what lies outside every node as its own items', () => {
    const trigger = fixture('shop_trigger');
    expect(trigger.outside.map((item) => [item.kind, Number(item.ms.toFixed(3))])).toEqual([
      ['planning', 0.608],
      ['trigger', 3.643],
      ['trigger', 3.063],
      ['trigger', 14.849],
      ['rest', Number((22.337 - 0.637 - 3.643 - 3.063 - 14.849).toFixed(3))],
    ]);
    expect(trigger.slowest).toMatchObject({ kind: 'trigger', trigger: { name: 'order_items_count' } });
    // The data-modifying CTE's unread rows are the CTE node's own time, not "the rest".
    const cte = fixture('shop_modifying_cte');
    expect(cte.outside.find((item) => item.kind === 'rest')!.ms).toBeCloseTo(19.986 - 0.002 - (19.797 - 5.926) - (5.926 - 0.25) - 0.25, 6);
    expect(cte.slowest).toMatchObject({ kind: 'node', node: { nodeType: 'ModifyTable' } });
  });

  it('takes the slowest item among all, the Gather no longer counting its InitPlan', () => {
    const slowest = fixture('shop_initplan_gather').slowest;
    expect(slowest?.kind === 'node' && slowest.node.title).toBe('Parallel Seq Scan on orders');
    // 1,500 InitPlans of 1–7 ms: the planning's 40 ms is the slowest item.
    expect(parsePlan(initPlansPlan(1500)).slowest).toMatchObject({ kind: 'planning', ms: 40 });
  });

  it('charges each of 1,500 InitPlans once, to the node that reads its value', () => {
    const model = parsePlan(initPlansPlan(1500));
    expect(model.nodes).toHaveLength(3001);
    const initPlanMs = model.root.children.reduce((sum, child) => sum + child.inclusiveMs, 0);
    expect(model.root.exclusiveMs).toBeCloseTo(model.root.inclusiveMs - initPlanMs, 6);
    expect(model.root.children[1499]).toMatchObject({ subplanName: 'InitPlan 1500 (returns $1499)' });
    expect(model.root.children[1499].exclusiveMs).toBeCloseTo(((1 + (1499 % 7)) * 0.2), 6);
  });
});

describe('misestimates judged fairly', () => {
  it.each([
    // The scans under LIMIT 10 were asked for 10 rows, not the 20,335 of a full run.
    ['shop_limit', []],
    // BitmapAnd and BitmapOr report no rows.
    ['shop_bitmap_and_or', []],
    ['shop_modifying_cte', []],
  ])('%s flags %j', (name, flagged) => {
    expect(fixture(name).nodes.filter((node) => node.misestimate).map((node) => node.title)).toEqual(flagged);
  });

  it('still flags more rows than estimated below a Limit', () => {
    const plan = [
      {
        Plan: {
          'Node Type': 'Limit',
          'Plan Rows': 10,
          'Actual Rows': 10,
          'Actual Loops': 1,
          Plans: [{ 'Node Type': 'Seq Scan', 'Relation Name': 't', 'Plan Rows': 1, 'Actual Rows': 50, 'Actual Loops': 1 }],
        },
      },
    ];
    expect(parsePlan(plan).nodes[1].misestimate).toEqual({ factor: 50, direction: 'under' });
  });

  it('keeps the factor finite', () => {
    const plan = [{ Plan: { 'Node Type': 'Seq Scan', 'Plan Rows': 1e308, 'Actual Rows': 0, 'Actual Loops': 1 } }];
    const flag = parsePlan(plan).root.misestimate;
    expect(flag && Number.isFinite(flag.factor)).toBe(true);
  });
});
