#!/usr/bin/env node
// End-to-end suite: drives the real executable through WebKitWebDriver under Xvfb, with a
// temporary home and a real PostgreSQL server holding a small sample database.
//
//   node tests/e2e/run.mjs [--only id,id,...] [--offline]
//
// Environment:
//   VANTORA_TEST_PG        libpq connection string of a superuser (started here when unset)
//   VANTORA_E2E_APP        executable under test (default: build/vantora)
//   VANTORA_E2E_ARTIFACTS  screenshots and logs (default: build/e2e-artifacts)
//
// --offline runs only the first-start and editor scenarios; scenarios/offline-editor uses it
// inside a network namespace that has nothing but loopback.
//
// Prints one line per scenario and, last, "N passed, M failed" alone on a line.

import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Context } from './lib/context.mjs';
import { Harness } from './lib/harness.mjs';
import { TestServer, startOwnServer } from './lib/postgres.mjs';
import { SCENARIOS, OFFLINE_SCENARIOS } from './scenarios/index.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');

function parseArgs(argv) {
  const options = { only: undefined, offline: false };
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--offline') options.offline = true;
    else if (argv[i] === '--only') options.only = argv[(i += 1)].split(',');
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  return options;
}

/** When the app died under a scenario, the end of its output usually says why. */
function reportDeadApp(artifactsDir) {
  const log = readFileSync(join(artifactsDir, 'app.log'), 'utf8').trimEnd().split('\n');
  console.log('      the app is no longer running; the end of app.log:');
  for (const line of log.slice(-15)) console.log(`      | ${line}`);
}

/** How often app.log says that the web view's process crashed. */
function pageCrashes(artifactsDir) {
  const path = join(artifactsDir, 'app.log');
  if (!existsSync(path)) return 0;
  return readFileSync(path, 'utf8').split("the web view's process ended unexpectedly").length - 1;
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const artifactsDir = resolve(process.env.VANTORA_E2E_ARTIFACTS ?? join(root, 'build/e2e-artifacts'));
  const appBinary = resolve(process.env.VANTORA_E2E_APP ?? join(root, 'build/vantora'));
  mkdirSync(artifactsDir, { recursive: true });
  for (const name of readdirSync(artifactsDir)) {
    if (name.endsWith('.png') || name.endsWith('.log')) rmSync(join(artifactsDir, name), { force: true });
  }

  const all = options.offline ? OFFLINE_SCENARIOS : SCENARIOS;
  const chosen = options.only ? all.filter((scenario) => options.only.includes(scenario.id)) : all;
  if (!existsSync(appBinary)) throw new Error(`no executable at ${appBinary} (build it first)`);

  const workDir = mkdtempSync(join(tmpdir(), 'vantora-e2e-'));
  const harness = new Harness({ appBinary, workDir, artifactsDir });
  let ownServer;
  const cleanUp = async () => {
    await harness.stop();
    ownServer?.stop();
    rmSync(workDir, { recursive: true, force: true });
  };
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      cleanUp().finally(() => process.exit(130));
    });
  }

  let passed = 0;
  let failed = 0;
  try {
    let conninfo = process.env.VANTORA_TEST_PG;
    if (!conninfo) {
      ownServer = startOwnServer(root);
      conninfo = ownServer.conninfo;
    }
    const pg = new TestServer(conninfo);
    await pg.createSampleDatabase(join(here, 'sample.sql'));
    await harness.start();

    const context = new Context({ harness, pg, artifactsDir, root });
    for (const [index, scenario] of chosen.entries()) {
      const label = `${index + 1} ${scenario.title}`;
      const shot = `${String(index + 1).padStart(2, '0')}-${scenario.id}`;
      const started = Date.now();
      const attempt = async () => {
        await context.ready(scenario);
        await scenario.run(context);
        await context.screenshot(shot);
      };
      try {
        const crashesBefore = pageCrashes(artifactsDir);
        try {
          await attempt();
        } catch (error) {
          // A crash of WebKit's page process (the system's, not ours) ends the WebDriver session
          // whatever the app does; the scenario runs once more in a fresh window.
          if (pageCrashes(artifactsDir) === crashesBefore) throw error;
          console.log(`      the web view's process crashed (${error.message}); running the scenario again`);
          await context.recover();
          await attempt();
        }
        passed += 1;
        console.log(`PASS  ${label}  (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        failed += 1;
        console.log(`FAIL  ${label}: ${error.message}`);
        if (process.env.VANTORA_E2E_VERBOSE) console.log(error.stack);
        if (harness.session && !harness.isAppAlive()) reportDeadApp(artifactsDir);
        await context.screenshot(`${shot}-failure`).catch(() => {});
        await context.recover();
      }
    }
  } catch (error) {
    console.log(`FAIL  setup: ${error.message}`);
    failed = Math.max(1, chosen.length - passed);
  } finally {
    await cleanUp();
  }
  console.log(`screenshots and logs: ${artifactsDir}`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
