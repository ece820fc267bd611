// The plan view with a 6,000-node plan, in the real window under Xvfb: from the plan's arrival
// in the page (parse, layout, render) to its first paint, and from a click on a node to the
// paint that shows its details. Both are read from the page's performance measures.
//
//   node bench/plan/measure_plan.mjs [vantora executable]    (default build/vantora)
//
// Uses the PostgreSQL named by VANTORA_TEST_PG, or starts its own test server. Prints JSON.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Context } from '../../tests/e2e/lib/context.mjs';
import { Harness } from '../../tests/e2e/lib/harness.mjs';
import { TestServer } from '../../tests/e2e/lib/postgres.mjs';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const BRANCHES = 6000;
const PAINTS = 5;
const PICKS = 20;

// An Append over 6,000 branches: the plan has 6,001 nodes and takes no lock per branch. The
// view's text is built by the server (as an argument it would be too long for a command line).
const VIEW = `DO $$ BEGIN EXECUTE 'CREATE OR REPLACE VIEW shop.bench_plan AS '
  || (SELECT string_agg('SELECT ' || i || ' AS n', ' UNION ALL ') FROM generate_series(1, ${BRANCHES}) AS i); END $$`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function measures(page, name) {
  return page.session.execute(
    `const found = performance.getEntriesByName(arguments[0], 'measure').map((entry) => entry.duration);
     performance.clearMeasures(arguments[0]);
     return found;`,
    [name],
  );
}

async function main() {
  const appBinary = resolve(process.argv[2] ?? join(root, 'build/vantora'));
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
    await pg.createSampleDatabase(join(root, 'tests/e2e/sample.sql'));
    await pg.psql(VIEW);
    await harness.start();
    const context = new Context({ harness, pg, artifactsDir: workDir, root });
    await context.ready();
    await context.ensureConnected();
    const { page, ui } = context;
    await context.newQueryTab();
    await ui.typeInEditor('TABLE shop.bench_plan');
    await ui.closeSuggestions();

    const paints = [];
    for (let i = 0; i < PAINTS; i += 1) {
      await page.click({ role: 'button', text: 'Explain Analyze', exact: true });
      await page.waitUntil(async () => {
        const found = await measures(page, 'vantora-plan-painted');
        if (found.length) paints.push(...found);
        return found.length > 0;
      }, 'the plan to be painted', 120_000);
      await page.waitFor({ role: 'button', text: 'Explain Analyze', exact: true });
    }
    const picks = [];
    const nodes = await page.findAll({ css: '[data-testid="plan-graph"] [data-node-id]' });
    for (let i = 0; i < PICKS; i += 1) {
      // A pointer click as the page receives it (the driver does not click SVG groups).
      await page.session.execute("arguments[0].dispatchEvent(new MouseEvent('click', { bubbles: true }));", [nodes[i % nodes.length]]);
      await page.waitUntil(async () => {
        const found = await measures(page, 'vantora-plan-node-selected');
        if (found.length) picks.push(...found);
        return found.length > 0;
      }, 'the selection to be painted');
    }
    const result = {
      planNodes: BRANCHES + 1,
      firstPaintMs: { median: median(paints), max: Math.max(...paints), runs: paints },
      selectionMs: { median: median(picks), max: Math.max(...picks), runs: picks },
    };
    console.log(JSON.stringify(result, null, 2));
  } finally {
    await harness.stop();
    stopServer();
    rmSync(workDir, { recursive: true, force: true });
  }
}

await main();
