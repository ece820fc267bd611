#!/usr/bin/env node
// Window smoke test: the real executable under Xvfb, driven through WebKitWebDriver. It loads
// the embedded page, makes bridge calls that need no database, checks the window's geometry,
// closes the window (exit status 0), and starts the executable without a display (101).
//
//   node tests/e2e/smoke.mjs   (VANTORA_E2E_APP overrides the default build/vantora)

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Harness } from './lib/harness.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const appBinary = resolve(process.env.VANTORA_E2E_APP ?? join(root, 'build/vantora'));
const artifactsDir = resolve(process.env.VANTORA_E2E_ARTIFACTS ?? join(root, 'build/e2e-artifacts'), 'smoke');

const failures = [];
function expect(condition, message) {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
  if (!condition) failures.push(message);
}

// Settles one bridge call in the page: {resolved: value} or {rejected: reason, type}.
const INVOKE = `
const done = arguments[arguments.length - 1];
window.__vantoraInvoke(arguments[0], arguments[1]).then(
  (value) => done({ resolved: value }),
  (reason) => done({ rejected: reason, type: typeof reason }));`;

async function windowChecks(harness) {
  const page = await harness.launch();
  const session = page.session;
  expect((await session.title()) === 'Vantora', 'the page is titled "Vantora"');
  expect((await session.url()).startsWith('vantora://app/'), 'the page comes from vantora://app/');

  const calls = [
    [['db_list_schemas', { serverId: 'x' }], { rejected: { code: 'not_connected', message: "No connection found for server 'x'" }, type: 'object' }],
    [['db_get_function_source', { serverId: 'x' }], { rejected: { code: 'invalid_args', message: 'command db_get_function_source missing required key schemaName' }, type: 'object' }],
    [['db_disconnect', { serverId: 'x' }], { resolved: { success: false } }],
    [['db_cancel_query', { executionId: 'none' }],
      { resolved: { success: false, message: 'No query with this ID running' } }],
    [['db_execute_query', { sql: 'SELECT 1', serverId: 'x', limit: 10.5 }], {
      rejected: {
        code: 'invalid_args',
        message: 'invalid args `limit` for command `db_execute_query`: invalid type: floating point `10.5`, expected a signed 64-bit integer',
      },
      type: 'object',
    }],
  ];
  for (const [args, expected] of calls) {
    const outcome = await session.executeAsync(INVOKE, args);
    expect(JSON.stringify(outcome) === JSON.stringify(expected),
      `${args[0]} settles with ${JSON.stringify(expected)} (got ${JSON.stringify(outcome)})`);
  }

  const rect = await session.windowRect();
  expect(rect.width === 1200 && rect.height === 800, `the window opens at 1200 x 800 (got ${rect.width} x ${rect.height})`);
  const shrunk = await session.call('POST', '/window/rect', { width: 400, height: 300 });
  expect(shrunk.width >= 800 && shrunk.height >= 600, `the window refuses to shrink below 800 x 600 (got ${shrunk.width} x ${shrunk.height})`);

  const status = await harness.closeWindow();
  expect(status === 0, `closing the window ends the process with 0 (got ${status})`);
}

function noDisplayCheck() {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(appBinary, [], { env, encoding: 'utf8', timeout: 30_000 });
  expect(run.status === 101, `without a display the process exits with 101 (got ${run.status})`);
  expect(run.stderr.trim().length > 0, 'without a display a message goes to stderr');
}

async function main() {
  if (!existsSync(appBinary)) throw new Error(`no executable at ${appBinary} (build it first)`);
  mkdirSync(artifactsDir, { recursive: true });
  const workDir = mkdtempSync(join(tmpdir(), 'vantora-smoke-'));
  const harness = new Harness({ appBinary, workDir, artifactsDir });
  try {
    await harness.start();
    await windowChecks(harness);
  } catch (error) {
    expect(false, `window checks ran to the end (${error.message})`);
  } finally {
    await harness.stop();
    // The web view's helper processes may still be writing their caches for a moment.
    try {
      rmSync(workDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.log(`note: could not remove ${workDir}: ${error.message}`);
    }
  }
  noDisplayCheck();
  console.log(failures.length === 0 ? 'smoke: passed' : `smoke: ${failures.length} failed (logs in ${artifactsDir})`);
  process.exitCode = failures.length === 0 ? 0 : 1;
}

await main();
