// The window's CPU while the Activity view refreshes, and while it is open but hidden behind
// another tab.
//
//   node bench/activity/measure_view_cpu.mjs <vantora executable> [seconds]
//
// Launches the app under Xvfb through the end-to-end harness, connects the server named by the
// PG* variables through the server dialog, opens a query tab, then the server's Activity view
// (the default refresh of 2 s), and after a settling pause sums the CPU time of the app and its
// WebKit processes over `seconds` (default 30); then shows the query tab again, so the view is
// hidden, and measures the same. For contrast, a third figure with the Activity tab closed. Prints a JSON object and
// a Markdown table. Figures are reported, never asserted.
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Context, SAMPLE_SERVER } from '../../tests/e2e/lib/context.mjs';
import { Harness } from '../../tests/e2e/lib/harness.mjs';
import { pgSettingsFromEnvironment, processTree } from '../window/app_processes.mjs';

const SETTLE_MS = 5000;
const TICKS_PER_SECOND = 100;  // USER_HZ on Linux
const TAB = `Activity: ${SAMPLE_SERVER}`;

// User and system CPU ticks of every process of the tree.
function cpuTicks(rootPid) {
  let ticks = 0;
  for (const pid of processTree(rootPid)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch {
      // ended meanwhile
    }
  }
  return ticks;
}

// The share of one core the tree used over `seconds`.
async function cpuShare(rootPid, seconds) {
  await sleep(SETTLE_MS);
  const before = cpuTicks(rootPid);
  await sleep(seconds * 1000);
  return (cpuTicks(rootPid) - before) / TICKS_PER_SECOND / seconds;
}

async function main() {
  const app = resolve(process.argv[2]);
  const seconds = Number(process.argv[3] ?? 30);
  const workDir = mkdtempSync(join(tmpdir(), 'vantora-activity-cpu-'));
  const artifactsDir = join(workDir, 'artifacts');
  mkdirSync(artifactsDir);
  const harness = new Harness({ appBinary: app, workDir, artifactsDir });
  const settings = pgSettingsFromEnvironment();
  try {
    await harness.start();
    const context = new Context({
      harness,
      pg: { dialogSettings: (overrides) => ({ ...settings, ...overrides }) },
      artifactsDir: harness.artifactsDir,
    });
    await context.launch();
    await context.ensureConnected();
    const pid = harness.appPid();
    // A query tab first, so the editor's own start-up work is over before anything is measured.
    await context.ui.contextMenu([SAMPLE_SERVER], 'New Query');
    await context.ui.focusEditor();
    const queryTab = await context.page.session.execute(
      `return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent?.trim() ?? '';`,
    );
    await context.ui.contextMenu([SAMPLE_SERVER], 'Activity');
    await context.ui.activateTab(TAB);
    await context.page.waitForMainText('as of ');
    const shown = await cpuShare(pid, seconds);
    await context.ui.activateTab(queryTab);
    const hidden = await cpuShare(pid, seconds);
    await context.page.click({ role: 'button', text: 'Close tab', exact: true, within: await context.ui.tab(TAB) });
    const closed = await cpuShare(pid, seconds);
    const percent = (share) => Math.round(share * 1000) / 10;
    const result = { seconds, shownPercent: percent(shown), hiddenPercent: percent(hidden), closedPercent: percent(closed) };
    console.log(JSON.stringify(result));
    console.log();
    console.log('| Activity view | window CPU (app + WebKit processes, % of one core) |');
    console.log('|---|---:|');
    console.log(`| shown, refreshing every 2 s | ${result.shownPercent} % |`);
    console.log(`| open but hidden behind a query tab | ${result.hiddenPercent} % |`);
    console.log(`| closed (a query tab shown) | ${result.closedPercent} % |`);
  } finally {
    await harness.stop();
    rmSync(workDir, { recursive: true, force: true });
  }
}

await main();
