import { describe, expect, it } from 'vitest';
import {
  clampDisplayText,
  compareCellValues,
  formatByteSize,
  formatCellValue,
  formatCount,
  isNumericType,
} from './format';

describe('formatCellValue', () => {
  it.each([
    [null, '(NULL)'],
    [undefined, ''],
    ['(NULL)', '(NULL)'],
    [9007199254740993n, '9007199254740993'],
    [-9223372036854775808n, '-9223372036854775808'],
    [{ id: 9007199254740993n }, '{"id":9007199254740993}'],
    ['2024-02-29 10:00:00+00', '2024-02-29 10:00:00+00'],
    ['null', 'null'],
    ['', ''],
    [0, '0'],
    [1.5, '1.5'],
    [1e21, '1e+21'],
    [true, 'true'],
    [false, 'false'],
    [{ a: 1, b: [true, null] }, '{"a":1,"b":[true,null]}'],
    [[1, 'x', { k: 'v' }], '[1,"x",{"k":"v"}]'],
    [[], '[]'],
    [{}, '{}'],
  ])('case %# reads %s', (value, text) => expect(formatCellValue(value)).toBe(text));
});

describe('cell display helpers', () => {
  it('clamps long text for display only', () => {
    expect(clampDisplayText('abc', 3)).toBe('abc');
    expect(clampDisplayText('abcd', 3)).toBe('abc…');
  });

  it.each([
    ['int8', true],
    ['numeric', true],
    ['numeric(10,2)', true],
    ['double precision', true],
    ['bigint', true],
    ['text', false],
    ['_int4', false],
    ['character varying(255)', false],
  ])('%s is numeric: %s', (type, numeric) => expect(isNumericType(type)).toBe(numeric));

  it('sorts with every digit, SQL NULL last', () => {
    const column = [9007199254740993n, null, 9007199254740992, -1, 9007199254740994n, 2];
    expect([...column].sort(compareCellValues)).toStrictEqual([-1, 2, 9007199254740992, 9007199254740993n, 9007199254740994n, null]);
    const numerics = ['10.5', '-3', '123456789012345678901234567890.1', '123456789012345678901234567890.01', '9.99', '-10'];
    expect([...numerics].sort(compareCellValues)).toStrictEqual([
      '-10',
      '-3',
      '9.99',
      '10.5',
      '123456789012345678901234567890.01',
      '123456789012345678901234567890.1',
    ]);
    expect(['b', 'a', 'B'].sort(compareCellValues)).toStrictEqual(['B', 'a', 'b']);
  });
});

describe('formatByteSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [1024 ** 3 - 1, '1024.0 MB'],
    [1024 ** 3, '1.0 GB'],
    [5 * 1024 ** 4, '5120.0 GB'],
  ])('%d bytes read %s', (bytes, text) => expect(formatByteSize(bytes)).toBe(text));
});

describe('formatCount', () => {
  it('groups digits by the locale', () => {
    expect(formatCount(12345)).toBe((12345).toLocaleString());
    expect(formatCount(0)).toBe('0');
  });
});
