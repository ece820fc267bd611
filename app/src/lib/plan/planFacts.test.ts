import { describe, expect, it } from 'vitest';
import { parsePlan } from './parsePlan';
import { nodeFacts } from './planFacts';
import { planText } from './planText';
import type { PlanModel } from './planTypes';

const FIXTURE_FILES = import.meta.glob<unknown>('./fixtures/*.json', { eager: true, import: 'default' });

function fixture(name: string): PlanModel {
  return parsePlan(FIXTURE_FILES[`./fixtures/${name}.json`]);
}

/** Every node's facts as "node title: fact", in plan order. */
function factsOf(model: PlanModel): string[] {
  return model.nodes.flatMap((node) => nodeFacts(node, model.analyzed).map((fact) => `${node.title}: ${fact.text}${fact.warn ? ' !' : ''}`));
}

describe('nodeFacts', () => {
  it.each([
    ['shop_sort_spill', ['Sort: sort spilled 18.0 MB to disk (external merge) !', 'Sort: temp read 71.9 MB, written 78.0 MB !']],
    // The join's own temp blocks: its outer batches, less what the Hash wrote of the inner.
    ['shop_hash_batches', ['Hash Join: temp read 24.4 MB, written 16.4 MB !', 'Hash: hash in 256 batches !', 'Hash: temp read 0 kB, written 8.0 MB !']],
    ['shop_memoize', ['Seq Scan on order_items i: filter removed 560,001 rows (93 %) !', 'Memoize: cache hits 87 % (34,999 of 39,999)']],
    ['shop_pruned_append', ['Append: 11 subplans pruned', 'Seq Scan on events_3 events_1: filter removed 19,680 rows (97 %) !']],
    ['shop_index_only', ['Index Only Scan using orders_customer on orders: heap fetches 4,057 (101 % of rows) !']],
    ['shop_workers_short', ['Gather Merge: workers 1 of 2 planned !', 'Parallel Index Only Scan using orders_status on orders: heap fetches 107,604 (27 % of rows) !']],
  ])('%s', (name, expected) => {
    expect(factsOf(fixture(name))).toEqual(expected);
  });

  it('says which nodes never ran, and nothing else about them', () => {
    const facts = factsOf(fixture('shop_limit'));
    expect(facts.filter((fact) => fact.endsWith('never executed'))).toHaveLength(11);
    expect(facts).toHaveLength(11);
  });
});

describe('planText facts', () => {
  it.each([
    ['shop_sort_spill', ['Sort Method: external merge  Disk: 18448kB', 'Facts: sort spilled 18.0 MB to disk (external merge); temp read 71.9 MB, written 78.0 MB']],
    ['shop_hash_batches', ['Buckets: 4096  Batches: 256  Memory Usage: 88kB', 'Facts: hash in 256 batches; temp read 0 kB, written 8.0 MB']],
    ['shop_memoize', ['Hits: 34999  Misses: 5000  Evictions: 0  Overflows: 0  Memory Usage: 547kB', 'Facts: cache hits 87 % (34,999 of 39,999)']],
    ['shop_pruned_append', ['Subplans Removed: 11', 'Facts: 11 subplans pruned']],
    ['shop_workers_short', ['Workers Planned: 2', 'Workers Launched: 1', 'Worker 0:  actual time=10.380..102.796 rows=5 loops=1', 'Facts: workers 1 of 2 planned']],
  ])('%s lists the facts under their node', (name, lines) => {
    const text = planText(fixture(name)).split('\n').map((line) => line.trim());
    for (const line of lines) expect(text).toContain(line);
  });
});
