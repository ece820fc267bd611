import { describe, expect, it } from 'vitest';
import { linkAt } from './linkAt';

describe('linkAt', () => {
  const line = '-- see https://example.com/docs?a=1, or mailto:dba@example.com.';
  it.each([
    [8, 'https://example.com/docs?a=1'],
    [35, 'https://example.com/docs?a=1'],
    [36, null], // the comma after it
    [7, null],
    [41, 'mailto:dba@example.com'],
    [62, 'mailto:dba@example.com'],
    [63, null], // the closing full stop
  ])('column %i', (column, expected) => {
    expect(linkAt(line, column)).toBe(expected);
  });

  it('finds nothing in a line without an address', () => {
    expect(linkAt("SELECT 'http' FROM t", 9)).toBeNull();
  });
});
