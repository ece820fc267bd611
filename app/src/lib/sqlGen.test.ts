import { describe, expect, it } from 'vitest';
import { generateInsert, generateSelect, quoteIdentifier } from './sqlGen';

describe('quoteIdentifier', () => {
  it.each([
    ['users', '"users"'],
    ['Mixed Case', '"Mixed Case"'],
    ['my"table', '"my""table"'],
    ['""', '""""""'],
    ['a"; DROP TABLE x; --', '"a""; DROP TABLE x; --"'],
    ['', '""'],
  ])('%s becomes %s', (name, quoted) => expect(quoteIdentifier(name)).toBe(quoted));
});

describe('generated statements', () => {
  it('select all columns of the quoted, qualified table with a limit of 100', () => {
    expect(generateSelect('public', 'my"table')).toBe('SELECT * FROM "public"."my""table" LIMIT 100;');
  });

  it('insert into the quoted, qualified table with placeholders', () => {
    expect(generateInsert('sales "eu"', 'orders')).toBe(
      'INSERT INTO "sales ""eu"""."orders" (column1, column2) VALUES (value1, value2);',
    );
  });
});
