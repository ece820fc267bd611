import { describe, expect, it } from 'vitest';
import type { ColumnMeta, Row } from '../api';
import { distinctMemberNames, plainCellText, sqlLiteral, toCsv, toInserts, toJson, toTsv, viewerText } from './gridCopy';

const col = (name: string, dataType = 'text'): ColumnMeta => ({ name, dataType, isNullable: true });

describe('delimited copies', () => {
  const columns = [col('id', 'integer'), col('note'), col('doc', 'jsonb'), col('id', 'bigint')];
  const rows: Row[] = [
    [1, 'tab\there', '{"a": [1, 2], "f": 1.10}', 9007199254740993n],
    [2, 'say "hi"\nbye', null, null],
    [3, '', 'null', -1],
    [4, 'a,b', '"str"', 0],
  ];

  it.each<[string, (rows: Row[], columns: ColumnMeta[]) => string, string]>([
    [
      'TSV',
      toTsv,
      [
        '1\t"tab\there"\t"{""a"": [1, 2], ""f"": 1.10}"\t9007199254740993',
        '2\t"say ""hi""\nbye"\t\t',
        '3\t""\tnull\t-1',
        '4\ta,b\t"""str"""\t0',
      ].join('\r\n'),
    ],
    [
      'CSV',
      toCsv,
      [
        'id,note,doc,id',
        '1,tab\there,"{""a"": [1, 2], ""f"": 1.10}",9007199254740993',
        '2,"say ""hi""\nbye",,',
        '3,"",null,-1',
        '4,"a,b","""str""",0',
      ].join('\r\n'),
    ],
  ])('%s: NULL is an empty field, the empty text "", json its own text, every column', (_format, write, text) => {
    expect(write(rows, columns)).toBe(text);
  });
});

describe('JSON copy', () => {
  it.each<[string, string[], string[]]>([
    ['unique names', ['a', 'b'], ['a', 'b']],
    ['a repeated name', ['id', 'id', 'id'], ['id', 'id (2)', 'id (3)']],
    ['a number another column holds', ['x', 'x (2)', 'x'], ['x', 'x (2)', 'x (3)']],
    ['a taken number after the repeat', ['x', 'x', 'x (2)'], ['x', 'x (3)', 'x (2)']],
  ])('member names: %s', (_case, names, members) => {
    expect(distinctMemberNames(names)).toEqual(members);
  });

  it('writes members in column order, json embedded as the server wrote it, repeated names numbered', () => {
    const columns = [col('z', 'int4'), col('a', 'json'), col('z', 'int8'), col('n', 'numeric'), col('j', 'jsonb')];
    const rows: Row[] = [
      [1, '{"b":1.10,"a":1,"a":2}', 9007199254740993n, '1.50', 'null'],
      [null, null, -2, null, '{"cut'], // a value cut short is no JSON: it goes as a string
    ];
    expect(toJson(rows, columns)).toBe(
      [
        '[',
        '  {"z": 1, "a": {"b":1.10,"a":1,"a":2}, "z (2)": 9007199254740993, "n": "1.50", "j": null},',
        '  {"z": null, "a": null, "z (2)": -2, "n": null, "j": "{\\"cut"}',
        ']',
      ].join('\n'),
    );
  });
});

describe('INSERT copy', () => {
  it.each<[string, Row[number], string, string]>([
    ['SQL NULL', null, 'jsonb', 'NULL'],
    ['a JSON null', 'null', 'jsonb', "'null'::jsonb"],
    ['a JSON string', '"str"', 'jsonb', `'"str"'::jsonb`],
    ['a JSON number, digits kept', '1.00000000000000000001', 'jsonb', "'1.00000000000000000001'::jsonb"],
    ['a JSON true', 'true', 'json', "'true'::json"],
    ['json with quotes and duplicate keys', `{"k":"it's","k":2}`, 'json', `'{"k":"it''s","k":2}'::json`],
    ['a text array', '{a,"b \\"c\\"",NULL}', 'text[]', `'{a,"b \\"c\\"",NULL}'::text[]`],
    ['an array of a result', '{1,2}', '_int4', "'{1,2}'::int4[]"],
    ['a varchar array', '{x}', 'character varying(20)[]', "'{x}'::character varying(20)[]"],
    ['an array of the older wire form', ['a', null], 'text[]', `'{"a",NULL}'::text[]`],
    ['bytea', '\\x00ff27', 'bytea', "'\\x00ff27'::bytea"],
    ['a big numeric', '123456789012345678901234.5', 'numeric(30,1)', '123456789012345678901234.5'],
    ['numeric NaN', 'NaN', 'numeric', "'NaN'"],
    ['money', '$1.50', 'money', "'$1.50'"],
    ['a big int8', 9007199254740993n, 'bigint', '9007199254740993'],
    ['a float', 1.5, 'double precision', '1.5'],
    ['a boolean', false, 'boolean', 'false'],
    ['text with quotes and a backslash', "O'Brien \\ x", 'text', "'O''Brien \\ x'"],
    ['a date', '2026-01-02', 'date', "'2026-01-02'"],
  ])('literal of %s', (_case, value, type, literal) => {
    expect(sqlLiteral(value, type)).toBe(literal);
  });

  it('writes a statement a row with quoted names, leaving generated columns out', () => {
    const columns = [col('id', 'integer'), col('we"ird'), col('total', 'integer'), col('doc', 'jsonb')];
    const text = toInserts([[1, 'x', 3, '{"a": 1}'], [2, null, 4, null]], columns, 'public', 'my table', ['total']);
    expect(text).toBe(
      [
        `INSERT INTO "public"."my table" ("id", "we""ird", "doc") VALUES (1, 'x', '{"a": 1}'::jsonb);`,
        `INSERT INTO "public"."my table" ("id", "we""ird", "doc") VALUES (2, NULL, NULL);`,
      ].join('\n'),
    );
  });
});

describe('cell texts', () => {
  it.each<[string, () => string, string]>([
    ['plain text of an object', () => plainCellText({ n: 9007199254740993n, a: [-9223372036854775808n] }), '{"n":9007199254740993,"a":[-9223372036854775808]}'],
    ['plain text of SQL NULL', () => plainCellText(null), ''],
    ['viewer of json text keeps digits and duplicate keys', () => viewerText('{"n": 9007199254740993, "f": 1.10, "f": [], "o": {"s": "a,{b}"}}'), '{\n  "n": 9007199254740993,\n  "f": 1.10,\n  "f": [],\n  "o": {\n    "s": "a,{b}"\n  }\n}'],
    ['viewer of an array', () => viewerText('[1, {"b": null}]'), '[\n  1,\n  {\n    "b": null\n  }\n]'],
    ['viewer of a text that is no JSON', () => viewerText('[not json'), '[not json'],
    ['viewer of an array literal', () => viewerText('{1,2}'), '{1,2}'],
    ['viewer of an object', () => viewerText({ a: 1 }), '{\n  "a": 1\n}'],
    ['viewer of SQL NULL', () => viewerText(null), '(NULL)'],
  ])('%s', (_case, text, expected) => {
    expect(text()).toBe(expected);
  });
});
