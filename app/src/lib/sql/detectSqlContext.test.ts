import { describe, expect, it } from 'vitest';
import { detectSqlContext, type SqlContext } from './detectSqlContext';

describe('detectSqlContext', () => {
  it.each<[string, SqlContext]>([
    ['SELECT * FROM ', 'AFTER_FROM'],
    ['select * from us', 'AFTER_FROM'],
    ['SELECT * FROM\n\t', 'AFTER_FROM'],
    ['SELECT createdfrom ', 'AFTER_FROM'], // no word boundary before the keyword
    ['SELECT * FROM a JOIN ', 'AFTER_JOIN'],
    ['INSERT INTO ', 'AFTER_INTO'],
    ['UPDATE ord', 'AFTER_UPDATE'],
    ['SELECT * FROM t ORDER BY ', 'AFTER_ORDER_BY'],
    ['SELECT * FROM t WHERE ', 'AFTER_WHERE'],
    ['SELECT * FROM t u WHERE u.', 'AFTER_WHERE'],
    ['SELECT * FROM t u WHERE u.na', 'AFTER_WHERE'],
    // ORDER BY does not allow a full stop; the text already has " FROM ", so no IN_SELECT either
    ['SELECT * FROM t u ORDER BY u.', 'GENERIC'],
    ['SELECT ', 'GENERIC'], // trimmed, nothing follows SELECT
    ['SELECT id, ', 'IN_SELECT'],
    ['SELECT id FROM ', 'AFTER_FROM'],
    ['SELECT id FROM users ', 'GENERIC'],
    ['SELECT 1 FROM a;\nSELECT ', 'GENERIC'], // rules look at the whole text before the cursor
    ['SELECT count(', 'IN_SELECT'],
    ['INSERT INTO t VALUES (1, lower(', 'IN_FUNCTION'],
    ['INSERT INTO t VALUES (1)', 'GENERIC'],
    ['', 'GENERIC'],
  ])('%j is %s', (text, expected) => {
    expect(detectSqlContext(text)).toBe(expected);
  });
});
