import { describe, expect, it } from 'vitest';
import { bigIntsAsStrings, parseJsonExact, stringifyExact } from './exactJson';

describe('parseJsonExact', () => {
  it.each([
    ['9007199254740993', 9007199254740993n],
    ['-9223372036854775808', -9223372036854775808n],
    ['9223372036854775807', 9223372036854775807n],
    ['9007199254740991', 9007199254740991],
    ['1000000000000000', 1000000000000000],
    ['0.3333333333333333', 0.3333333333333333],
    ['12345678901234567.5', Number('12345678901234567.5')],
    ['1e+100', 1e100],
    ['-0', -0],
  ])('%s', (text, value) => expect(parseJsonExact(text)).toStrictEqual(value));

  it('keeps big integers exact anywhere in a reply and reads the rest as JSON.parse does', () => {
    const text =
      '{"ok":true,"value":{"rows":[{"big":9007199254740993,"n":1,"s":"9007199254740993","t":"a\\"b\\u00e9\\n",' +
      '"j":{"deep":[18446744073709551615,{"x":null}]},"f":1.5e-7,"b":false}],"__proto__":{"polluted":true}}}';
    const parsed = parseJsonExact(text) as { value: Record<string, unknown> };
    expect(parsed).toStrictEqual(
      JSON.parse(text.replace('9007199254740993,', '"BIG1",').replace('18446744073709551615', '"BIG2"'), (_, v: unknown) =>
        v === 'BIG1' ? 9007199254740993n : v === 'BIG2' ? 18446744073709551615n : v,
      ),
    );
    expect(Object.getPrototypeOf(parsed.value)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each(['[1,]', '{"a" 1}', '01234567890123456', '"\u0001 9007199254740993"', '[9007199254740993', '9007199254740993 x'])(
    'refuses %j as JSON.parse does',
    (text) => {
      expect(() => JSON.parse(text)).toThrow();
      expect(() => parseJsonExact(text)).toThrow(SyntaxError);
    },
  );
});

describe('stringifyExact', () => {
  it('writes BigInts as integers and everything else as JSON.stringify does', () => {
    expect(stringifyExact({ a: 9007199254740993n, b: [1, 'x', null, { c: true }] })).toBe(
      '{"a":9007199254740993,"b":[1,"x",null,{"c":true}]}',
    );
    expect(stringifyExact('s"')).toBe('"s\\""');
  });

  it('bigIntsAsStrings makes any value JSON.stringify-able', () => {
    expect(JSON.stringify(bigIntsAsStrings({ k: [9007199254740993n] }))).toBe('{"k":["9007199254740993"]}');
  });
});
