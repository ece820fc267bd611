import { describe, expect, it } from 'vitest';
import { hashArguments, nodeIds } from './nodeIds';

describe('hashArguments', () => {
  it.each([
    ['', '0'],
    ['abc', '22ci'],
    ['a integer, b text', 'fecr32'],
    // "polygenelubricants" is a known text whose 31-hash is exactly -2^31: the absolute value must not stay negative.
    ['polygenelubricants', (2 ** 31).toString(36)],
    // code units beyond ASCII count as UTF-16 units (a surrogate pair is two of them)
    ['é', (0xe9).toString(36)],
    ['😀', Math.abs(0xd83d * 31 + 0xde00).toString(36)],
  ])('hashes %j to %s', (text, expected) => {
    expect(hashArguments(text)).toBe(expected);
  });

  it('tells overloads apart', () => {
    expect(nodeIds.function('s1', 'public', 'f', 'a integer')).not.toBe(nodeIds.function('s1', 'public', 'f', 'a text'));
    expect(nodeIds.function('s1', 'public', 'f', '')).toBe('function:s1:public:f:0');
  });
});
