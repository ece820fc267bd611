import { describe, expect, it } from 'vitest';
import { parsePlan } from './parsePlan';
import { comparePlans, sameStatement } from './planCompare';
import type { PlanModel } from './planTypes';

const FIXTURE_FILES = import.meta.glob<unknown>('./fixtures/*.json', { eager: true, import: 'default' });

function fixture(name: string): PlanModel {
  return parsePlan(FIXTURE_FILES[`./fixtures/${name}.json`]);
}

describe('comparePlans', () => {
  it('matches the scan that an index changed and lists it first', () => {
    const { analyzed, changes } = comparePlans(fixture('shop_before_index'), fixture('shop_after_index'));
    expect(analyzed).toBe(true);
    const rows = changes.map((item) => [item.before?.title ?? null, item.after?.title ?? null, item.changedType]);
    expect(rows).toEqual([
      ['Seq Scan on order_items', 'Bitmap Heap Scan on order_items', true],
      [null, 'Bitmap Index Scan on order_items_product', false],
      ['Aggregate', 'Aggregate', false],
    ]);
    const first = changes[0];
    expect(first.self[0]).toBeCloseTo(35.322, 6);
    expect(first.self[1]).toBeCloseTo(0.203 - 0.048, 6);
    expect(first.rows).toEqual([120, 120]);
    expect(first.loops).toEqual([1, 1]);
    expect(first.buffers[0]).toBeGreaterThan(first.buffers[1]);
  });

  it('pairs every node of a plan with itself and sees no change', () => {
    const model = fixture('shop_initplan_gather');
    const { changes } = comparePlans(model, fixture('shop_initplan_gather'));
    expect(changes).toHaveLength(model.nodes.length);
    for (const item of changes) {
      expect(item.before?.id).toBe(item.after?.id);
      expect(item.self[0]).toBe(item.self[1]);
    }
  });

  it('compares estimated costs when a plan has no actual times', () => {
    const plain = (cost: number) => [{ Plan: { 'Node Type': 'Seq Scan', 'Relation Name': 't', 'Total Cost': cost, 'Plan Rows': 10 } }];
    const { analyzed, changes } = comparePlans(parsePlan(plain(10)), parsePlan(plain(30)));
    expect(analyzed).toBe(false);
    expect(changes[0].self).toEqual([10, 30]);
  });

  it.each([
    ['SELECT 1', '  SELECT\n 1; ', true],
    ['SELECT 1', 'SELECT 2', false],
  ])('%j and %j are one statement: %s', (a, b, same) => {
    expect(sameStatement(a, b)).toBe(same);
  });
});
