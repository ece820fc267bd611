// The explorer tree opening a schema of 2,000 tables in the real window under Xvfb, driven
// through WebKitWebDriver:
//
//   node bench/window/measure_tree.mjs <vantora executable> <out.json> [launches]
//
// Each launch is a fresh app process in a fresh home (nothing of the catalog is held by the
// page yet): the server is connected through the dialog and its Schemas are expanded, then
//  - schema: the click on the 2,000-table schema's row until its "Tables (2000)" category is
//    in the page;
//  - tables: the click on that category until its first table rows are in the page.
// Both are taken in the page: from the click event's own time stamp (so time queued behind
// other work counts) to the mutation that brought the rows in.
// The PostgreSQL server is started here (scripts/pg-test-server) unless VANTORA_TEST_PG names one;
// its sample database is the end-to-end suite's, with the schema of bench/window/wide_schema.mjs.
import { writeFileSync } from 'node:fs';
import { SAMPLE_SERVER } from '../../tests/e2e/lib/context.mjs';
import { WIDE_SCHEMA_NAME, WIDE_TABLES, measureLaunches, stats } from './wide_schema.mjs';

const LAUNCHES = Number(process.argv[4] ?? 5);
const SCHEMAS = [SAMPLE_SERVER, 'Schemas'];
const TABLES_LABEL = `Tables (${WIDE_TABLES})`;

// In the page (given the category's label): `__treeWatchArm(rowLabel, phase)` waits for the next
// click on the row labelled `rowLabel` (its time stamp), then for the first mutation after which
// the phase's rows are under it (performance.now()): the category for 'schema', tables else.
const WATCH_SCRIPT = String.raw`
const categoryLabel = arguments[0];
const labelOf = (row) => row.querySelector('span[title]')?.getAttribute('title') ?? '';
const childRows = (row) => {
  const next = row?.nextElementSibling;
  if (!next || next.getAttribute('role') !== 'group') return [];
  return [...next.querySelectorAll('[role="treeitem"]')];
};
const rowLabelled = (label) => [...document.querySelectorAll('[role="treeitem"]')].find((row) => labelOf(row) === label);
const watch = { rowLabel: null, done: null, clickAt: null, doneAt: null };
window.__treeWatch = watch;
window.__treeWatchArm = (rowLabel, phase) => {
  watch.rowLabel = rowLabel;
  watch.clickAt = null;
  watch.doneAt = null;
  watch.done = phase === 'schema'
    ? () => childRows(rowLabelled(rowLabel)).some((row) => labelOf(row) === categoryLabel)
    : () => childRows(rowLabelled(rowLabel)).some((row) => labelOf(row).startsWith('t_'));
};
document.addEventListener('click', (event) => {
  const row = event.target.closest('[role="treeitem"]');
  if (watch.rowLabel !== null && watch.clickAt === null && row && labelOf(row) === watch.rowLabel) watch.clickAt = event.timeStamp;
}, true);
new MutationObserver(() => {
  if (watch.clickAt === null || watch.doneAt !== null) return;
  if (watch.done()) watch.doneAt = performance.now();
}).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
`;

/** Clicks the row labelled `label` and returns the time until the watched rows were in the page. */
async function timedOpen(page, ui, path, label, phase) {
  await page.session.execute(`window.__treeWatchArm(arguments[0], arguments[1]);`, [label, phase]);
  const row = await ui.waitForTreeRow(path);
  await page.session.click(row);
  const watch = await page.waitUntil(
    () => page.session.execute('const w = window.__treeWatch; return w.doneAt !== null && { clickAt: w.clickAt, doneAt: w.doneAt };'),
    `the rows under ${label}`,
    120_000,
  );
  return watch.doneAt - watch.clickAt;
}

async function oneLaunch(context) {
  await context.launch();
  await context.ensureConnected();
  const { page, ui } = context;
  await ui.expandPath(SCHEMAS);
  const schemaRow = await ui.waitForTreeRow([...SCHEMAS, WIDE_SCHEMA_NAME], 60_000);
  const schemaLabel = await page.session.execute(`return arguments[0].querySelector('span[title]').getAttribute('title');`, [schemaRow]);
  await page.session.execute(WATCH_SCRIPT, [TABLES_LABEL]);
  const schemaMs = await timedOpen(page, ui, [...SCHEMAS, WIDE_SCHEMA_NAME], schemaLabel, 'schema');
  const tablesMs = await timedOpen(page, ui, [...SCHEMAS, WIDE_SCHEMA_NAME, 'Tables'], TABLES_LABEL, 'tables');
  const rowsDrawn = await page.session.execute(
    `const rows = [...document.querySelectorAll('[role="treeitem"]')];
     const category = rows.find((row) => row.querySelector('span[title]')?.getAttribute('title') === arguments[0]);
     const group = category?.nextElementSibling;
     return group?.getAttribute('role') === 'group' ? group.querySelectorAll('[role="treeitem"]').length : 0;`,
    [TABLES_LABEL],
  );
  await context.harness.quitApp();
  return { schemaMs, tablesMs, rowsDrawn };
}

async function main() {
  const [appArg, outArg] = process.argv.slice(2);
  if (!appArg || !outArg) throw new Error('usage: measure_tree.mjs <vantora executable> <out.json> [launches]');
  const launches = await measureLaunches({ name: 'tree', appBinary: appArg, launches: LAUNCHES, oneLaunch });
  const result = {
    launches,
    schemaOpen: stats(launches.map((l) => l.schemaMs)),
    tablesOpen: stats(launches.map((l) => l.tablesMs)),
  };
  writeFileSync(outArg, `${JSON.stringify(result, null, 2)}\n`);
  console.log(JSON.stringify({ schemaOpen: result.schemaOpen, tablesOpen: result.tablesOpen }));
}

await main();
