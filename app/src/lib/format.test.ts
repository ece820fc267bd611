import { describe, expect, it } from 'vitest';
import { formatByteSize, formatCellValue, formatCount } from './format';

describe('formatCellValue', () => {
  it.each([
    [null, '(NULL)'],
    [undefined, '(NULL)'],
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
  ])('%j reads %s', (value, text) => expect(formatCellValue(value)).toBe(text));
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
