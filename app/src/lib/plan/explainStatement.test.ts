import { describe, expect, it } from 'vitest';
import { explainRun } from './explainStatement';

describe('explainRun', () => {
  it('asks for the plan as JSON, and for actual times, buffers and a rollback of every analysed run', () => {
    expect(explainRun('SELECT 1', 'explain')).toEqual({ sql: 'EXPLAIN (FORMAT JSON, VERBOSE, COSTS, SETTINGS) SELECT 1', rollBack: false });
    expect(explainRun('UPDATE t SET x = 1', 'explain')).toEqual({
      sql: 'EXPLAIN (FORMAT JSON, VERBOSE, COSTS, SETTINGS) UPDATE t SET x = 1',
      rollBack: false,
    });
    expect(explainRun('SELECT 1', 'explain-analyze')).toEqual({
      sql: 'EXPLAIN (ANALYZE, BUFFERS, TIMING, FORMAT JSON, VERBOSE, COSTS, SETTINGS) SELECT 1',
      rollBack: true,
    });
    expect(explainRun('SELECT del_orders(43)', 'explain-analyze').rollBack).toBe(true);
  });
});
