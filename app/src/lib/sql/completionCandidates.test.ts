import { describe, expect, it } from 'vitest';
import { buildCandidates, completionIndex, MAX_SUGGESTIONS, prepareCompletionIndex } from './completionCandidates';
import type { CachedFunction, CachedTable, SchemaSnapshot } from './schemaSnapshot';

const table = (schemaName: string, tableName: string): CachedTable => ({ schemaName, tableName, tableType: 'table' });
const fn = (schemaName: string, functionName: string): CachedFunction => ({
  schemaName,
  functionName,
  argumentTypes: [],
  returnType: 'integer',
  isAggregate: false,
});

/** Schemas s1…sN of `perSchema` tables t_1…; one function per schema. */
function wideSnapshot(schemaCount: number, perSchema: number): SchemaSnapshot {
  const schemas = Array.from({ length: schemaCount }, (_, i) => `s${i + 1}`);
  const tables = Object.fromEntries(schemas.map((s) => [s, Array.from({ length: perSchema }, (_, t) => table(s, `t_${t + 1}`))]));
  return { schemas, tables, columns: {}, functions: schemas.map((s) => fn(s, `${s}_fn`)) };
}

const labels = (input: Parameters<typeof buildCandidates>[0]) => buildCandidates(input).candidates.map((c) => `${c.detail}|${c.insertText}`);

describe('the completion index of a snapshot', () => {
  const snapshot: SchemaSnapshot = {
    schemas: ['public', 'Sales'],
    tables: { public: [table('public', 'Users')], Sales: [table('Sales', 'Orders'), table('Sales', 'order lines')] },
    columns: {},
    functions: [fn('Sales', 'Total'), fn('public', 'now_utc')],
  };

  it('answers each kind of question with the right candidates, matching any case of the label', () => {
    const cases: [string, Parameters<typeof buildCandidates>[0], string[]][] = [
      ['every schema, then keywords', { context: 'AFTER_FROM', snapshot, references: [], word: 'ORD' }, ['Sales.Orders|"Sales"."Orders"', 'Sales.order lines|"Sales"."order lines"', 'SQL Keyword|ORDER BY']],
      ['one schema, by bare name', { context: 'AFTER_FROM', snapshot, references: [], word: 'us', qualified: { qualifier: 'public', quoted: false } }, ['public.Users|"Users"']],
      ['a quoted schema', { context: 'AFTER_FROM', snapshot, references: [], word: '', qualified: { qualifier: 'Sales', quoted: true } }, ['Sales.Orders|"Orders"', 'Sales.order lines|"order lines"', '() → integer|Total()']],
      ['functions among the built-ins', { context: 'IN_SELECT', snapshot, references: [], word: 'now_u' }, ['() → integer|now_utc()']],
    ];
    for (const [what, input, expected] of cases) expect(labels(input), what).toEqual(expected);
  });

  it('is built once per list of tables: chunks of columns that keep the tables keep the index, a new snapshot gets its own', () => {
    const first = completionIndex(snapshot);
    expect(completionIndex({ ...snapshot, columns: { 'public.Users': [] } }).tables).toBe(first.tables);
    const renamed: SchemaSnapshot = { ...snapshot, tables: { ...snapshot.tables, public: [table('public', 'Members')] } };
    expect(labels({ context: 'AFTER_FROM', snapshot: renamed, references: [], word: 'mem' })).toEqual(['public.Members|"Members"']);
    expect(labels({ context: 'AFTER_FROM', snapshot: renamed, references: [], word: 'users' })).toEqual([]);
  });

  it('prepared a few schemas at a time, answers as one built at the first keystroke, and keeps one a keystroke built meanwhile', async () => {
    const prepared = wideSnapshot(6, 900);
    let yields = 0;
    await prepareCompletionIndex(prepared, async () => {
      yields += 1;
    });
    expect(yields).toBeGreaterThan(1);
    const built = wideSnapshot(6, 900);
    const input = (s: SchemaSnapshot) => ({ context: 'AFTER_FROM' as const, snapshot: s, references: [], word: 't_89' });
    expect(labels(input(prepared))).toEqual(labels(input(built)));
    expect(labels(input(prepared))).toHaveLength(6 * 11);  // t_89 and t_890…t_899 of each schema
    expect(completionIndex(prepared).tablesBySchema.get('s6')?.candidates).toHaveLength(900);

    const raced = wideSnapshot(6, 900);
    let keystrokeIndex: ReturnType<typeof completionIndex> | undefined;
    await prepareCompletionIndex(raced, async () => {
      keystrokeIndex ??= completionIndex(raced);
    });
    expect(completionIndex(raced).tables).toBe(keystrokeIndex?.tables);
  });

  it('cuts a list at the limit after matching, over the whole catalog', () => {
    const big = wideSnapshot(10, 2000);
    const cut = buildCandidates({ context: 'AFTER_FROM', snapshot: big, references: [], word: 't_1' });
    expect(cut.candidates).toHaveLength(MAX_SUGGESTIONS);
    expect(cut.complete).toBe(false);
    const last = buildCandidates({ context: 'AFTER_FROM', snapshot: big, references: [], word: 't_2000' });
    expect(last.candidates.map((c) => c.detail)).toEqual(big.schemas.map((s) => `${s}.t_2000`));
    expect(last.complete).toBe(true);
  });
});
