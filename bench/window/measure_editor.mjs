// The SQL editor in the real window under Xvfb, driven through WebKitWebDriver:
//
//   node bench/window/measure_editor.mjs <vantora executable> <out.json> [launches]
//
//  - first open: each launch is a fresh app process in a fresh home (the editor's code is loaded
//    anew and no query tab is restored); the time
//    from the click on "New Query" in the tree's menu to the editor's lines being in the page,
//    both taken in the page.
//  - keystroke echo while the completion snapshot of a 2,000-table schema loads: right after the
//    tab opened (its snapshot load starts with it), 20 characters are typed; a key's echo is the
//    time from its keydown event (the event's own time stamp, so time spent queued behind other
//    work counts) until the editor's rendered lines hold it. Whether the snapshot was still
//    loading when the last key was typed is recorded with each launch.
// The PostgreSQL server is started here (scripts/pg-test-server) unless VANTORA_TEST_PG names one;
// its sample database is the end-to-end suite's, with a schema of 2,000 tables of 8 columns added.
import { writeFileSync } from 'node:fs';
import { SAMPLE_SERVER } from '../../tests/e2e/lib/context.mjs';
import { Keys } from '../../tests/e2e/lib/webdriver.mjs';
import { measureLaunches, stats } from './wide_schema.mjs';

const LAUNCHES = Number(process.argv[4] ?? 3);
const TYPED = 'SELECT count(*) FROM ';  // 21 keys, the last a blank

// In the page, before the click on "New Query": the click's time and the time the editor's lines
// appear, and from then on the time each keydown was made and the time its character showed.
const WATCH_SCRIPT = String.raw`
const watch = { clickAt: null, shownAt: null, keys: [], echoes: [] };
window.__editorWatch = watch;
document.addEventListener('click', (event) => {
  if (watch.clickAt === null && event.target.closest('[role="menuitem"]')) watch.clickAt = event.timeStamp;
}, true);
document.addEventListener('keydown', (event) => {
  if (event.key.length === 1 && !event.ctrlKey && event.target.closest('[data-testid="sql-editor"]')) watch.keys.push(event.timeStamp);
}, true);
const renderedLength = () => [...document.querySelectorAll('[data-testid="sql-editor"] .view-line')]
  .map((line) => line.textContent.replace(/\u00a0/g, ' ')).join('\n').length;
let base = null;
window.__editorWatchReset = () => { watch.keys.length = 0; watch.echoes.length = 0; base = null; };
new MutationObserver(() => {
  const lines = document.querySelector('[data-testid="sql-editor"] .view-lines');
  if (!lines) return;
  if (watch.shownAt === null) watch.shownAt = performance.now();
  if (watch.keys.length === 0) return;
  if (base === null) base = renderedLength() - 1;
  const shown = renderedLength() - base;
  while (watch.echoes.length < Math.min(shown, watch.keys.length)) watch.echoes.push(performance.now());
}).observe(document.body, { subtree: true, childList: true, characterData: true });
`;

/** One launch: first open of the editor, then the keys typed while the snapshot loads. */
async function oneLaunch(context) {
  await context.launch();
  await context.ensureConnected();
  const { page, ui } = context;
  await page.session.execute(WATCH_SCRIPT);
  await ui.contextMenu([SAMPLE_SERVER], 'New Query');
  await page.waitUntil(() => page.session.execute('return window.__editorWatch.shownAt !== null;'), 'the editor', 60_000);
  await ui.focusEditor();
  // The new query's template goes first; the keys measured are typed into the empty editor.
  await page.chord(Keys.CONTROL, 'a');
  await page.typeKeys(Keys.BACKSPACE);
  await page.waitUntil(async () => (await ui.editorText()).trim() === '', 'the editor to be empty');
  await page.session.execute('window.__editorWatchReset();');
  await page.typeKeys(TYPED);
  const loadingAtEnd = await page.session.execute(
    `return !document.querySelector('main').textContent.includes('Schema cached');`,
  );
  await page.waitUntil(
    () => page.session.execute('return window.__editorWatch.echoes.length >= arguments[0];', [TYPED.length]),
    'every key to echo',
    120_000,
  );
  const watch = await page.session.execute(
    'const w = window.__editorWatch; return { clickAt: w.clickAt, shownAt: w.shownAt, keys: w.keys, echoes: w.echoes };',
  );
  await context.harness.quitApp();
  return {
    firstOpenMs: watch.shownAt - watch.clickAt,
    echoMs: watch.keys.map((at, i) => watch.echoes[i] - at),
    snapshotLoadingAtLastKey: loadingAtEnd,
  };
}

async function main() {
  const [appArg, outArg] = process.argv.slice(2);
  if (!appArg || !outArg) throw new Error('usage: measure_editor.mjs <vantora executable> <out.json> [launches]');
  const launches = await measureLaunches({ name: 'editor', appBinary: appArg, launches: LAUNCHES, oneLaunch });
  const result = {
    launches,
    firstOpen: stats(launches.map((l) => l.firstOpenMs)),
    echo: stats(launches.flatMap((l) => l.echoMs)),
    launchesLoadingAtLastKey: launches.filter((l) => l.snapshotLoadingAtLastKey).length,
  };
  writeFileSync(outArg, `${JSON.stringify(result, null, 2)}\n`);
  console.log(JSON.stringify({ firstOpen: result.firstOpen, echo: result.echo, launchesLoadingAtLastKey: result.launchesLoadingAtLastKey }));
}

await main();
