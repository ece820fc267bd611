// The grid's copy formatters on 10,000 rows × 10 columns: the text a Ctrl+C (tab-separated)
// or the context menu (CSV, JSON, INSERT statements) puts on the clipboard, timed in node.
// The page's own module (app/src/lib/gridCopy.ts) is bundled with the app's bundler first.
//
//   node bench/grid/measure_copy.mjs [iterations]      (default 15)
//
// Prints JSON and a Markdown table. Figures are reported, never asserted.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const ROWS = 10_000;
const iterations = Number(process.argv[2] ?? 15);

async function loadGridCopy(folder) {
  const require = createRequire(join(root, 'app/package.json'));
  const { build } = await import(pathToFileURL(require.resolve('rolldown')).href);
  const file = join(folder, 'gridCopy.mjs');
  await build({ input: join(root, 'app/src/lib/gridCopy.ts'), output: { file, format: 'esm' }, logLevel: 'silent' });
  return import(pathToFileURL(file).href);
}

/** Ten columns of the kinds a table holds: keys, big integers, numerics, text that needs quoting, JSON, arrays, NULLs. */
function dataset() {
  const columns = [
    ['id', 'bigint'], ['n', 'integer'], ['amount', 'numeric'], ['label', 'text'], ['flag', 'boolean'],
    ['at', 'timestamp with time zone'], ['big', 'bigint'], ['doc', 'jsonb'], ['tags', 'text[]'], ['note', 'text'],
  ].map(([name, dataType]) => ({ name, dataType, isNullable: true }));
  const rows = Array.from({ length: ROWS }, (_, i) => ({
    id: i + 1,
    n: i % 1000,
    amount: `${i}.${String(i % 100).padStart(2, '0')}`,
    label: i % 5 === 0 ? `says "hi"\tand, more` : `label ${i}`,
    flag: i % 2 === 0,
    at: `2026-01-01 00:00:${String(i % 60).padStart(2, '0')}.123456+00`,
    big: 9007199254740993n + BigInt(i),
    doc: { tier: i % 4, vip: i % 50 === 0, name: `n${i}` },
    tags: [`t${i % 3}`, 'x'],
    note: i % 10 === 0 ? null : `note ${i % 97}`,
  }));
  return { columns, rows };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const folder = mkdtempSync(join(tmpdir(), 'vantora-bench-copy-'));
  try {
    const copy = await loadGridCopy(folder);
    const { columns, rows } = dataset();
    const formats = {
      'tab-separated (Ctrl+C)': () => copy.toTsv(rows, columns),
      CSV: () => copy.toCsv(rows, columns),
      JSON: () => copy.toJson(rows, columns),
      INSERT: () => copy.toInserts(rows, columns, 'public', 'bench', []),
    };
    const results = {};
    for (const [name, run] of Object.entries(formats)) {
      run(); // warm-up
      const samples = [];
      let bytes = 0;
      for (let i = 0; i < iterations; i += 1) {
        const started = performance.now();
        bytes = run().length;
        samples.push(performance.now() - started);
      }
      results[name] = { median_ms: median(samples), min_ms: Math.min(...samples), max_ms: Math.max(...samples), chars: bytes };
    }
    console.log(JSON.stringify({ rows: ROWS, columns: columns.length, iterations, results }, null, 2));
    console.log('\n| format | median ms | min ms | max ms | characters |\n|---|---|---|---|---|');
    for (const [name, r] of Object.entries(results)) {
      console.log(`| ${name} | ${r.median_ms.toFixed(1)} | ${r.min_ms.toFixed(1)} | ${r.max_ms.toFixed(1)} | ${r.chars.toLocaleString('en')} |`);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
