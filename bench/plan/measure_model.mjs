// The plan model in Node (V8), without the window: reading a plan's JSON text into the model
// and laying out its picture, for the two big shapes the view must not freeze on:
//   - a Result over 1,500 InitPlans (3,001 nodes: `SELECT (SELECT count(*) …) AS c0, …`);
//   - an Append over 6,000 partitions (6,001 nodes).
// The plans are built by app/src/lib/plan/fixtures/bigPlans.ts, in the shape PostgreSQL 15
// writes them. The plan code is bundled with the app's own bundler first.
//
//   node bench/plan/measure_model.mjs [runs]        (default 15; prints JSON)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const plan = join(root, 'app/src/lib/plan');
const RUNS = Number(process.argv[2] ?? 15);

async function bundle(dir) {
  const entry = join(dir, 'entry.ts');
  writeFileSync(
    entry,
    [
      `export { parsePlan } from ${JSON.stringify(join(plan, 'parsePlan.ts'))};`,
      `export { layoutPlan } from ${JSON.stringify(join(plan, 'planLayout.ts'))};`,
      `export { nodeFacts } from ${JSON.stringify(join(plan, 'planFacts.ts'))};`,
      `export { initPlansPlan, appendPlan } from ${JSON.stringify(join(plan, 'fixtures/bigPlans.ts'))};`,
    ].join('\n'),
  );
  const require = createRequire(join(root, 'app/package.json'));
  const { build } = await import(pathToFileURL(require.resolve('rolldown')).href);
  const file = join(dir, 'plan.mjs');
  await build({ input: entry, output: { file, format: 'esm' }, logLevel: 'silent' });
  return import(pathToFileURL(file).href);
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const round = (value) => Math.round(value * 10) / 10;
  return { min: round(sorted[0]), median: round(sorted[Math.floor(sorted.length / 2)]), max: round(sorted[sorted.length - 1]) };
}

function measure(lib, text) {
  const read = [];
  const layout = [];
  const both = [];
  let boxes = 0;
  let nodes = 0;
  for (let i = 0; i < RUNS; i += 1) {
    const started = performance.now();
    const model = lib.parsePlan(JSON.parse(text));
    const parsed = performance.now();
    const drawn = lib.layoutPlan(model);
    // The boxes drawn show their facts.
    for (const box of drawn.boxes) if (box.kind === 'node') lib.nodeFacts(box.node, model.analyzed);
    const laidOut = performance.now();
    read.push(parsed - started);
    layout.push(laidOut - parsed);
    both.push(laidOut - started);
    boxes = drawn.boxes.length;
    nodes = model.nodes.length;
  }
  return { nodes, boxes, jsonBytes: text.length, read: summary(read), layout: summary(layout), readAndLayout: summary(both) };
}

const dir = mkdtempSync(join(tmpdir(), 'vantora-plan-bench-'));
try {
  const lib = await bundle(dir);
  const load = loadavg().map((value) => Math.round(value * 10) / 10);
  const results = {
    when: new Date().toISOString(),
    node: process.version,
    runs: RUNS,
    loadAverage: load,
    initPlans1500: measure(lib, JSON.stringify(lib.initPlansPlan(1500))),
    append6000: measure(lib, JSON.stringify(lib.appendPlan(6000))),
    loadAverageAfter: loadavg().map((value) => Math.round(value * 10) / 10),
  };
  console.log(JSON.stringify(results, null, 2));
} finally {
  rmSync(dir, { recursive: true, force: true });
}
