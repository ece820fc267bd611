import { describe, expect, it } from 'vitest';
import { explainRun, isPlainQuery } from './explainStatement';

describe('isPlainQuery', () => {
  it.each([
    ['SELECT * FROM orders', true],
    ['  select 1', true],
    ['VALUES (1), (2)', true],
    ['TABLE orders', true],
    ['WITH a AS (SELECT 1) SELECT * FROM a', true],
    ["SELECT 'delete from t' AS text", true],
    ['SELECT "update" FROM t', true],
    ['SELECT $$ insert $$, $q$ into $q$', true],
    ['-- delete everything\nSELECT 1', true],
    ['/* outer /* nested update */ still a comment */ SELECT 1', true],
    ['SELECT a FROM t WHERE b = $1', true],
    ["SELECT E'it\\'s', 'it''s' AS update_count", true],
    ["WITH a AS (SELECT E'\\''), b AS (DELETE FROM t RETURNING 1) SELECT 1", false],
    ["WITH a AS (SELECT 'x\\'), b AS (DELETE FROM t RETURNING 1) SELECT 1", false],
    ['UPDATE t SET x = x + 1', false],
    ['insert into t values (1)', false],
    ['DELETE FROM t', false],
    ['MERGE INTO t USING s ON t.id = s.id WHEN MATCHED THEN DELETE', false],
    ['WITH gone AS (DELETE FROM t RETURNING *) SELECT count(*) FROM gone', false],
    ['SELECT * INTO copy FROM t', false],
    ['SELECT * FROM t FOR UPDATE', false],
    ['CREATE TABLE c AS SELECT 1', false],
    ['EXECUTE prepared_statement', false],
    ['', false],
    ['-- only a comment', false],
  ])('%j → %s', (sql, plain) => {
    expect(isPlainQuery(sql)).toBe(plain);
  });
});

describe('explainRun', () => {
  it('asks for the plan as JSON, and for actual times, buffers and a rollback where data changes', () => {
    expect(explainRun('SELECT 1', 'explain')).toEqual({ sql: 'EXPLAIN (FORMAT JSON, VERBOSE, COSTS, SETTINGS) SELECT 1', rollBack: false });
    expect(explainRun('UPDATE t SET x = 1', 'explain')).toEqual({
      sql: 'EXPLAIN (FORMAT JSON, VERBOSE, COSTS, SETTINGS) UPDATE t SET x = 1',
      rollBack: false,
    });
    expect(explainRun('SELECT 1', 'explain-analyze')).toEqual({
      sql: 'EXPLAIN (ANALYZE, BUFFERS, TIMING, FORMAT JSON, VERBOSE, COSTS, SETTINGS) SELECT 1',
      rollBack: false,
    });
    expect(explainRun('UPDATE t SET x = 1', 'explain-analyze').rollBack).toBe(true);
  });
});
