import { describe, expect, it } from 'vitest';
import type { ColumnMeta, FilterOp } from '../../api';
import { draftProblem, filtersOf } from './filterDrafts';

const num: ColumnMeta = { name: 'n', dataType: 'numeric(10,2)', isNullable: true };
const text: ColumnMeta = { name: 's', dataType: 'text', isNullable: true };

describe('filtersOf', () => {
  it.each<[ColumnMeta, FilterOp, string, object | null]>([
    [num, 'equals', ' 10 ', { column: 'n', op: 'equals', value: '10' }],
    [num, 'notEquals', '10', { column: 'n', op: 'notEquals', value: '10' }],
    [num, 'less', '-1.5e3', { column: 'n', op: 'less', value: '-1.5e3' }],
    [num, 'lessOrEqual', '0', { column: 'n', op: 'lessOrEqual', value: '0' }],
    [num, 'greater', 'ten', null],
    [num, 'greaterOrEqual', '', null],
    [num, 'between', '1, 20', { column: 'n', op: 'between', values: ['1', '20'] }],
    [num, 'between', '1', null],
    [num, 'between', '1, 2, 3', null],
    [num, 'in', '1,2 , 3,', { column: 'n', op: 'in', values: ['1', '2', '3'] }],
    [num, 'in', '1, x', null],
    [num, 'like', '1%', { column: 'n', op: 'like', value: '1%' }],
    [text, 'less', ' b', { column: 's', op: 'less', value: ' b' }],
    [text, 'in', "it's, O'Brien", { column: 's', op: 'in', values: ["it's", "O'Brien"] }],
    [text, 'ilike', '%Smith%', { column: 's', op: 'ilike', value: '%Smith%' }],
    [text, 'contains', ' a ', { column: 's', op: 'contains', value: ' a ' }],
    [text, 'isNull', '', { column: 's', op: 'isNull' }],
    [text, 'isNotNull', 'ignored', { column: 's', op: 'isNotNull' }],
  ])('%o %s "%s" sends %o', (column, op, typed, sent) => {
    expect(filtersOf([column], { [column.name]: { op, text: typed } })).toEqual(sent === null ? [] : [sent]);
  });

  it('puts the WHERE condition last, as typed, and leaves out a blank one', () => {
    const drafts = { s: { op: 'equals' as const, text: 'x' } };
    expect(filtersOf([text], drafts, "a > 1 -- note")).toEqual([
      { column: 's', op: 'equals', value: 'x' },
      { column: '', op: 'where', value: 'a > 1 -- note' },
    ]);
    expect(filtersOf([text], drafts, '  ')).toEqual([{ column: 's', op: 'equals', value: 'x' }]);
  });

  it.each<[FilterOp, string, string | null]>([
    ['between', '5', 'Enter two values: low, high'],
    ['in', 'a', 'Enter a number'],
    ['less', 'x', 'Enter a number'],
    ['contains', 'x', null],
    ['equals', '', null],
  ])('a numeric column under %s with "%s" says %s', (op, typed, problem) => {
    expect(draftProblem(num, { op, text: typed })).toBe(problem);
  });
});
