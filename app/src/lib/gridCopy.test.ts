import { describe, expect, it } from 'vitest';
import type { ColumnMeta, Row } from '../api';
import { plainCellText, sqlLiteral, toCsv, toInserts, toJson, toTsv, viewerText } from './gridCopy';

const col = (name: string, dataType = 'text'): ColumnMeta => ({ name, dataType, isNullable: true });
const columns = [col('id', 'integer'), col('note'), col('doc', 'jsonb')];
const rows: Row[] = [
  { id: 1, note: 'tab\there', doc: { a: [1, 2] } },
  { id: 2, note: 'say "hi"\nbye', doc: null },
];

describe('grid copy', () => {
  it('writes TSV and CSV that spreadsheets read back', () => {
    expect(toTsv(rows, columns)).toBe('1\t"tab\there"\t"{""a"":[1,2]}"\r\n2\t"say ""hi""\nbye"\t');
    expect(toCsv(rows, columns)).toBe('id,note,doc\r\n1,tab\there,"{""a"":[1,2]}"\r\n2,"say ""hi""\nbye",');
  });

  it('keeps big integers exact in JSON', () => {
    const big: Row[] = [{ id: 12345678901234567890n as unknown as number, note: null }];
    expect(toJson(big, columns.slice(0, 2))).toBe('[\n  {"id": 12345678901234567890, "note": null}\n]');
  });

  it.each<[string, () => string, string]>([
    ['plain text of an object', () => plainCellText({ n: 9007199254740993n, a: [-9223372036854775808n] }), '{"n":9007199254740993,"a":[-9223372036854775808]}'],
    ['JSON of a json cell', () => toJson([{ doc: { n: 9007199254740993n } }], [col('doc', 'jsonb')]), '[\n  {"doc": {"n":9007199254740993}}\n]'],
    ['literal of a jsonb cell', () => sqlLiteral({ n: 9007199254740993n }, 'jsonb'), `'{"n":9007199254740993}'`],
    ['literal of an array of json', () => sqlLiteral([{ n: 9007199254740993n }], 'jsonb[]'), `'{"{\\"n\\":9007199254740993}"}'`],
    ['viewer of an object', () => viewerText({ n: 9007199254740993n, e: [], o: {} }), '{\n  "n": 9007199254740993,\n  "e": [],\n  "o": {}\n}'],
    ['viewer of JSON text', () => viewerText('{"n":9007199254740993,"a":[1,{"b":null}]}'), '{\n  "n": 9007199254740993,\n  "a": [\n    1,\n    {\n      "b": null\n    }\n  ]\n}'],
  ])('keeps every digit of big integers inside values: %s', (_case, text, expected) => {
    expect(text()).toBe(expected);
  });

  it.each([
    [null, 'text', 'NULL'],
    [true, 'boolean', 'true'],
    [1.5, 'numeric', '1.5'],
    ["O'Brien \\ x", 'text', "'O''Brien \\ x'"],
    [{ k: "it's" }, 'jsonb', `'{"k":"it''s"}'`],
    [['a', 'b "c"', null], 'text[]', `'{"a","b \\"c\\"",NULL}'`],
    [[1, 2], 'jsonb', "'[1,2]'"],
  ])('literal of %j as %s', (value, type, literal) => {
    expect(sqlLiteral(value as never, type)).toBe(literal);
  });

  it('writes INSERT statements with quoted names, leaving generated columns out', () => {
    const text = toInserts([{ id: 1, 'we"ird': 'x', total: 3 }], [col('id', 'integer'), col('we"ird'), col('total', 'integer')], 'public', 'my table', ['total']);
    expect(text).toBe(`INSERT INTO "public"."my table" ("id", "we""ird") VALUES (1, 'x');`);
  });

  it('pretty-prints JSON in the viewer', () => {
    expect(viewerText({ a: 1 })).toBe('{\n  "a": 1\n}');
    expect(viewerText('[1]')).toBe('[\n  1\n]');
    expect(viewerText('[not json')).toBe('[not json');
    expect(viewerText(null)).toBe('(NULL)');
  });
});
