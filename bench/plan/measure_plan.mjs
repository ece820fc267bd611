// The plan view with a 6,001-node plan (an Append over 6,000 partitions), in the real window
// under Xvfb:
//   - painted: from the plan's arrival in the page (its JSON read into the plan model, the
//     layout, the render) to the first paint that shows it;
//   - click to paint: from the click on Explain Analyze to that paint (adds the server's EXPLAIN
//     and the reply's way to the page; context, not a target);
//   - selection: from a click on a node (or on the folded group) to the paint of its details.
// All are read from the page's performance measures and clock.
//
//   node bench/plan/measure_plan.mjs [vantora executable]    (default build-release/vantora,
//                                                              else build/vantora)
//
// Uses the PostgreSQL named by VANTORA_TEST_PG, or starts its own test server. The partitioned
// table lives in a database of its own, kept between runs on one server (making 6,000
// partitions takes minutes on a busy machine). Prints JSON.
import { execFile, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { Context } from '../../tests/e2e/lib/context.mjs';
import { Harness } from '../../tests/e2e/lib/harness.mjs';
import { TestServer } from '../../tests/e2e/lib/postgres.mjs';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const DATABASE = 'vantora_bench_plan';
const PARTITIONS = 6000;
const PAINTS = 5;
const PICKS = 20;
const STATEMENT = 'TABLE bench_partitions';
// The server's EXPLAIN ANALYZE of 6,000 partitions takes seconds, far more on a loaded machine.
const EXPLAIN_WAIT_MS = 300_000;

// Partitions are made in batches of 200 per transaction: one transaction for all would need a
// lock per partition, past what the server's lock table holds.
const MAKE_PARTITIONS = `
DROP TABLE IF EXISTS bench_partitions;
CREATE TABLE bench_partitions (n int, note text) PARTITION BY RANGE (n);
DO $$ BEGIN
  FOR i IN 1..${PARTITIONS} LOOP
    EXECUTE format('CREATE TABLE bench_partitions_%s PARTITION OF bench_partitions FOR VALUES FROM (%s) TO (%s)', i, i, i + 1);
    IF i % 200 = 0 THEN COMMIT; END IF;
  END LOOP;
END $$;`;

const COUNT_PARTITIONS = `SELECT count(*) FROM pg_inherits WHERE inhparent = to_regclass('bench_partitions')`;

/** Runs SQL through psql without the test helpers' one-minute limit; the password in its environment. */
async function psqlUnhurried(pg, sql, database) {
  const running = promisify(execFile)('psql', ['-X', '-q', '-v', 'ON_ERROR_STOP=1', '-d', pg.conninfo(database, { password: undefined }), '-f', '-'], {
    env: { ...process.env, PGCONNECT_TIMEOUT: '10', PGPASSWORD: pg.settings.password ?? '' },
  });
  running.child.stdin.end(sql);
  await running;
}

/** The bench database with its partitioned table, made only when it is not there already. */
async function preparePartitions(pg) {
  const admin = pg.settings.dbname || 'postgres';
  const exists = await pg.psql(`SELECT 1 FROM pg_database WHERE datname = '${DATABASE}'`, admin);
  if (!exists) await pg.psql(`CREATE DATABASE ${DATABASE}`, admin);
  if (Number(await pg.psql(COUNT_PARTITIONS, DATABASE)) === PARTITIONS) return;
  const started = Date.now();
  await psqlUnhurried(pg, MAKE_PARTITIONS, DATABASE);
  console.error(`measure_plan: made ${PARTITIONS} partitions in ${Math.round((Date.now() - started) / 1000)} s`);
}

/** The sample server's settings pointed at the bench database. */
class BenchContext extends Context {
  serverSettings(overrides = {}) {
    return super.serverSettings({ database: DATABASE, ...overrides });
  }
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const round = (value) => Math.round(value * 10) / 10;
  return {
    min: round(sorted[0]),
    median: round(sorted[Math.floor(sorted.length / 2)]),
    max: round(sorted[sorted.length - 1]),
    runs: values.map(round),
  };
}

/** The durations of a measure taken since the last call, cleared from the page. */
async function takeMeasures(page, name) {
  return page.session.execute(
    `const found = performance.getEntriesByName(arguments[0], 'measure').map((entry) => ({ start: entry.startTime, duration: entry.duration }));
     performance.clearMeasures(arguments[0]);
     return found;`,
    [name],
  );
}

/** Clicks `element` as a pointer would (the driver does not click SVG groups); the page's clock then. */
async function clickAt(page, element) {
  return page.session.execute(
    "const at = performance.now(); arguments[0].dispatchEvent(new MouseEvent('click', { bubbles: true })); return at;",
    [element],
  );
}

/** Waits for `name` to be measured, failing at once when the results area shows an error. */
async function waitForMeasure(page, name, what, timeoutMs) {
  let taken;
  await page.waitUntil(async () => {
    const found = await takeMeasures(page, name);
    if (found.length > 0) {
      taken = found[found.length - 1];
      return true;
    }
    const alert = await page.session.execute(`return document.querySelector('[role="alert"]')?.textContent ?? null;`);
    if (alert) throw new Error(`waiting for ${what}, the window shows: ${alert}`);
    return false;
  }, what, timeoutMs);
  return taken;
}

async function measurePaints(page) {
  const painted = [];
  const clickToPaint = [];
  for (let i = 0; i < PAINTS; i += 1) {
    await page.waitFor({ role: 'button', text: 'Explain Analyze', exact: true }, EXPLAIN_WAIT_MS);
    await takeMeasures(page, 'vantora-plan-painted');
    const button = await page.find({ role: 'button', text: 'Explain Analyze', exact: true });
    const clickedAt = await clickAt(page, button);
    const paint = await waitForMeasure(page, 'vantora-plan-painted', 'the plan to be painted', EXPLAIN_WAIT_MS);
    painted.push(paint.duration);
    clickToPaint.push(paint.start + paint.duration - clickedAt);
  }
  return { painted, clickToPaint };
}

async function measurePicks(page) {
  const nodes = await page.findAll({ css: '[data-testid="plan-graph"] [data-node-id]' });
  const group = await page.find({ css: '[data-testid="plan-graph"] [data-group-key]' });
  if (!group) throw new Error('the plan shows no folded group');
  const targets = [...nodes, group];
  const picks = [];
  const groupPicks = [];
  for (let i = 0; i < PICKS; i += 1) {
    // Every other pick is the folded group, whose details list its thousands of members.
    const target = i % 2 === 1 ? group : targets[i % nodes.length];
    await clickAt(page, target);
    const pick = await waitForMeasure(page, 'vantora-plan-node-selected', 'the selection to be painted');
    (target === group ? groupPicks : picks).push(pick.duration);
  }
  return { picks, groupPicks };
}

async function main() {
  const defaultApp = existsSync(join(root, 'build-release/vantora')) ? 'build-release/vantora' : 'build/vantora';
  const appBinary = resolve(process.argv[2] ?? join(root, defaultApp));
  const workDir = mkdtempSync(join(tmpdir(), 'vantora-bench-plan-'));
  const harness = new Harness({ appBinary, workDir, artifactsDir: workDir });
  let stopServer = () => {};
  try {
    let conninfo = process.env.VANTORA_TEST_PG;
    if (!conninfo) {
      const script = join(root, 'scripts/pg-test-server');
      const output = execFileSync(script, ['start'], { encoding: 'utf8' });
      conninfo = output.match(/VANTORA_TEST_PG='([^']*)'/)[1];
      const data = output.match(/VANTORA_TEST_PG_DATA='([^']*)'/)[1];
      stopServer = () => execFileSync(script, ['stop', data], { stdio: 'ignore' });
    }
    const pg = new TestServer(conninfo);
    await preparePartitions(pg);
    const loadBefore = loadavg();
    await harness.start();
    const context = new BenchContext({ harness, pg, artifactsDir: workDir, root });
    await context.ready();
    await context.ensureConnected();
    const { page, ui } = context;
    await context.newQueryTab();
    await ui.typeInEditor(STATEMENT);
    await ui.closeSuggestions();

    const { painted, clickToPaint } = await measurePaints(page);
    const svgElements = await page.session.execute(`return document.querySelectorAll('[data-testid="plan-graph"] *').length;`);
    const { picks, groupPicks } = await measurePicks(page);
    const result = {
      app: appBinary,
      planNodes: PARTITIONS + 1,
      svgElements,
      paintedMs: summary(painted),
      clickToPaintMs: summary(clickToPaint),
      nodeSelectionMs: summary(picks),
      groupSelectionMs: summary(groupPicks),
      loadAverage: { before: loadBefore.map((value) => value.toFixed(2)), after: loadavg().map((value) => value.toFixed(2)) },
    };
    console.log(JSON.stringify(result, null, 2));
  } finally {
    await harness.stop();
    stopServer();
    rmSync(workDir, { recursive: true, force: true });
  }
}

await main();
