// The editor's completion provider in Node (V8), over the snapshot of a 20,000-table catalog
// (10 schemas of 2,000 tables of 8 columns, 160,000 columns: bench/catalog/measure_snapshot.py's
// database), without the window: the time of one provideCompletionItems call per keystroke as
// the user types a few statements; the first call after a new snapshot arrived, with its index
// prepared as the page prepares it (and, for comparison, before it was: the call builds it); and the
// longest stretch of that preparation between two hand-overs of the main thread. The provider is bundled with the app's own bundler first.
//
//   node bench/catalog/measure_completion.mjs [rounds]      (default 15; prints JSON)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const sql = join(root, 'app/src/lib/sql');
const ROUNDS = Number(process.argv[2] ?? 15);
const SCHEMAS = 10;
const TABLES_PER_SCHEMA = 2000;
const COLUMNS = [
  ['id', 'integer', false, true],
  ['a', 'bigint', true, false],
  ['b', 'text', true, false],
  ['c', 'numeric(12,2)', true, false],
  ['d', 'date', true, false],
  ['e', 'boolean', true, false],
  ['f', 'character varying(40)', true, false],
  ['g', 'timestamp with time zone', true, false],
];

// What the user types, one keystroke at a time after `start`.
const TYPING = [
  { name: 'table after FROM (matches 10 of 20,000)', start: 'SELECT * FROM ', typed: 't_1999' },
  { name: 'table after FROM, no match (a whole scan)', start: 'SELECT * FROM ', typed: 'zzzz' },
  { name: 'table of one schema after "s7."', start: 'SELECT * FROM s7.', typed: 't_150' },
  { name: 'column in the select list', start: 'SELECT ', typed: 'id', after: ' FROM s3.t_42 x JOIN s4.t_43 y ON true' },
  { name: 'column after "x." of an alias', start: 'SELECT x.', typed: 'id', after: ' FROM s3.t_42 x' },
];

async function bundle(dir) {
  const entry = join(dir, 'entry.ts');
  writeFileSync(entry, `export { createSqlCompletionProvider } from ${JSON.stringify(join(sql, 'createSqlCompletionProvider.ts'))};\nexport { prepareCompletionIndex } from ${JSON.stringify(join(sql, 'completionCandidates.ts'))};\n`);
  const require = createRequire(join(root, 'app/package.json'));
  const { build } = await import(pathToFileURL(require.resolve('rolldown')).href);
  const file = join(dir, 'completion.mjs');
  await build({ input: entry, output: { file, format: 'esm' }, logLevel: 'silent' });
  return import(pathToFileURL(file).href);
}

/** A new snapshot object each call, as each load from the core gives. */
function wideSnapshot() {
  const schemas = Array.from({ length: SCHEMAS }, (_, i) => `s${i + 1}`);
  const tables = {};
  const columns = {};
  for (const schemaName of schemas) {
    tables[schemaName] = [];
    for (let t = 1; t <= TABLES_PER_SCHEMA; t += 1) {
      const tableName = `t_${t}`;
      tables[schemaName].push({ schemaName, tableName, tableType: 'table' });
      columns[`${schemaName}.${tableName}`] = COLUMNS.map(([columnName, dataType, isNullable, isPrimaryKey]) => ({ columnName, dataType, isNullable, isPrimaryKey }));
    }
  }
  return { schemas, tables, columns, functions: [] };
}

// The parts of the Monaco namespace and text model that the provider touches.
const fakeMonaco = { languages: { CompletionItemKind: { Keyword: 17, Class: 5, Field: 3, Function: 1, Text: 18 } } };

function model(before, after) {
  const text = before + after;
  const word = /\w*$/.exec(before);
  return {
    getValue: () => text,
    getValueInRange: () => before,
    getWordUntilPosition: () => ({ word: word[0], startColumn: word.index + 1, endColumn: before.length + 1 }),
  };
}

function timedCall(provider, before, after = '') {
  const position = { lineNumber: 1, column: before.length + 1 };
  const started = performance.now();
  const list = provider.provideCompletionItems(model(before, after), position, {}, {});
  return { ms: performance.now() - started, suggestions: list.suggestions.length };
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const round = (value) => Math.round(value * 1000) / 1000;
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1)))];
  return { median: round(at(0.5)), p90: round(at(0.9)), min: round(sorted[0]), max: round(sorted.at(-1)), samples: sorted.length };
}

/** Prepares `snapshot`'s index as the page does when it arrives; the longest stretch between two yields. */
async function timedPreparation(lib, snapshot) {
  let longest = 0;
  let since = performance.now();
  const yieldToInput = async () => {
    longest = Math.max(longest, performance.now() - since);
    await new Promise((resolve) => setTimeout(resolve, 0));
    since = performance.now();
  };
  await lib.prepareCompletionIndex(snapshot, yieldToInput);
  return Math.max(longest, performance.now() - since);
}

async function measure(lib) {
  const unprepared = [];
  const preparationStep = [];
  const first = [];
  const perCase = Object.fromEntries(TYPING.map(({ name }) => [name, []]));
  const suggestions = {};
  for (let round = 0; round < ROUNDS; round += 1) {
    // A keystroke that comes before the index was prepared builds it.
    const early = wideSnapshot();
    unprepared.push(timedCall(lib.createSqlCompletionProvider(fakeMonaco, () => early), 'SELECT * FROM t').ms);
    let snapshot = wideSnapshot();
    const provider = lib.createSqlCompletionProvider(fakeMonaco, () => snapshot);
    preparationStep.push(await timedPreparation(lib, snapshot));
    // The first keystroke after the snapshot arrived and its index was prepared.
    first.push(timedCall(provider, 'SELECT * FROM t').ms);
    for (const { name, start, typed, after = '' } of TYPING) {
      for (let i = 1; i <= typed.length; i += 1) {
        const call = timedCall(provider, start + typed.slice(0, i), after);
        perCase[name].push(call.ms);
        suggestions[name] = call.suggestions;
      }
    }
    snapshot = null;
  }
  return {
    firstCallBeforeIndexPrepared: summary(unprepared),
    longestPreparationStep: summary(preparationStep),
    firstCallAfterNewSnapshot: summary(first),
    keystrokes: Object.fromEntries(TYPING.map(({ name }) => [name, { ...summary(perCase[name]), suggestionsAtEnd: suggestions[name] }])),
    allKeystrokes: summary(Object.values(perCase).flat()),
  };
}

const dir = mkdtempSync(join(tmpdir(), 'vantora-completion-bench-'));
try {
  const lib = await bundle(dir);
  const results = {
    when: new Date().toISOString(),
    node: process.version,
    rounds: ROUNDS,
    tables: SCHEMAS * TABLES_PER_SCHEMA,
    columns: SCHEMAS * TABLES_PER_SCHEMA * COLUMNS.length,
    loadAverage: loadavg().map((value) => Math.round(value * 10) / 10),
    ...(await measure(lib)),
    loadAverageAfter: loadavg().map((value) => Math.round(value * 10) / 10),
  };
  console.log(JSON.stringify(results, null, 2));
} finally {
  rmSync(dir, { recursive: true, force: true });
}
