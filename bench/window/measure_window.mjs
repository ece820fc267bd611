// Measurement 5: the real window under Xvfb, driven through the end-to-end harness.
//
//   node bench/window/measure_window.mjs <vantora executable> <out.json>
//
// Connects the page to the PostgreSQL named by the PG* variables (the data set of bench/run).
// Each launch gives the start-up times and the idle memory; the last one also runs the bridge
// round trips and the delivery of measurement 1's result, timed inside the page.
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Harness } from '../../tests/e2e/lib/harness.mjs';

const LAUNCHES = 3;
const IDLE_SETTLE_MS = 10000;  // lets the page's start-up garbage be collected
const ROUND_TRIPS = 1000;
const ROUND_TRIP_BATCH = 10;
const DELIVERIES = 30;
const SERVER_ID = 'bench-window';
const QUERY = 'SELECT * FROM bench.rows_1k';

// Same duties as the harness's own wrapper, plus the instant just before the app starts.
const WRAPPER = `#!/bin/sh
date +%s%N >"$VANTORA_E2E_STATE/app.start"
"$VANTORA_E2E_APP" "$@" >>"$VANTORA_E2E_APP_LOG" 2>&1 &
app=$!
echo "$app" >"$VANTORA_E2E_STATE/app.pid"
trap 'kill -TERM "$app" 2>/dev/null' TERM INT
wait "$app"
status=$?
echo "$status" >"$VANTORA_E2E_STATE/app.status"
exit "$status"
`;

// Resolves with the epoch time (ms) at which a window titled "Vantora" became viewable.
function watchWindowShown(display) {
  // GTK's client leader window carries the title too, but is never mapped: check every match.
  const script = `shown() {
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Vantora":/ {print $1}'); do
      xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && return 0
    done
    return 1
  }
  until shown; do sleep 0.005; done; date +%s%N`;
  const child = spawn('sh', ['-c', script], { env: { ...process.env, DISPLAY: display } });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  const shown = new Promise((done) => child.on('exit', () => done(Number(BigInt(out.trim()) / 1000n) / 1000)));
  return { shown, stop: () => child.kill() };
}

function readStartMs(stateDir) {
  return Number(BigInt(readFileSync(join(stateDir, 'app.start'), 'utf8').trim()) / 1000n) / 1000;
}

// The app and every process below it (WebKit's web and network processes, their sandbox).
function processTree(rootPid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

// Sums Pss, Rss and the private pages (USS) over `pids`, in MB. PSS shares each library page
// among every process on the machine that maps it, so it depends on what else runs.
function memoryMb(pids) {
  const total = { pss: 0, rss: 0, uss: 0 };
  for (const pid of pids) {
    try {
      for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n')) {
        const [key, value] = line.split(/:\s+/);
        const kb = Number.parseInt(value, 10);
        if (key === 'Pss') total.pss += kb;
        else if (key === 'Rss') total.rss += kb;
        else if (key === 'Private_Clean' || key === 'Private_Dirty') total.uss += kb;
      }
    } catch {
      // ended meanwhile, or a kernel thread
    }
  }
  return { pss: total.pss / 1024, rss: total.rss / 1024, uss: total.uss / 1024 };
}

// WebKit processes on the machine that are not the app's (other users of the shared machine).
function otherWebKitProcesses(ours) {
  let count = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || ours.includes(Number(name))) continue;
    try {
      if (readFileSync(`/proc/${name}/comm`, 'utf8').startsWith('WebKit')) count += 1;
    } catch {
      // ended meanwhile
    }
  }
  return count;
}

// The page's clock ticks in whole milliseconds, so calls are timed in batches, one after the
// other; a sample is a batch's time divided by its size.
const ROUND_TRIP_SCRIPT = `
const [count, batch, done] = arguments;
(async () => {
  const args = { executionId: '00000000-0000-4000-8000-000000000000' };
  for (let i = 0; i < 50; i++) await window.__vantoraInvoke('db_cancel_query', args);
  const samples = [];
  for (let i = 0; i < count / batch; i++) {
    const start = performance.now();
    for (let j = 0; j < batch; j++) await window.__vantoraInvoke('db_cancel_query', args);
    samples.push((performance.now() - start) / batch);
  }
  done({ samples });
})().catch((e) => done({ error: String(e) }));`;

const DELIVERY_SCRIPT = `
const [request, sql, count, done] = arguments;
(async () => {
  const invoke = window.__vantoraInvoke;
  const connected = await invoke('db_connect', { request });
  if (!connected.success) throw new Error(connected.error);
  const call = { sql, serverId: request.serverId, limit: 1000 };
  for (let i = 0; i < 5; i++) await invoke('db_execute_query', call);
  const samples = [];
  let rows = 0;
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    const response = await invoke('db_execute_query', call);  // the reply's JSON.parse included
    samples.push(performance.now() - start);
    rows = response.result.rows.length;
  }
  await invoke('db_disconnect', { serverId: request.serverId });
  done({ samples, rows });
})().catch((e) => done({ error: String(e) }));`;

// The first paint of content may come a little after the harness saw the page's elements.
const FIRST_PAINT_SCRIPT = `
const done = arguments[arguments.length - 1];
let reported = false;
const report = (entry) => {
  if (reported) return;
  reported = true;
  done({ origin: performance.timeOrigin, paint: entry ? entry.startTime : null });
};
const pick = (list) =>
  list.find((e) => e.name === 'first-contentful-paint') || list.find((e) => e.name === 'first-paint');
const already = pick(performance.getEntriesByType('paint'));
if (already) report(already);
try {
  new PerformanceObserver((list) => { const e = pick(list.getEntries()); if (e) report(e); })
    .observe({ type: 'paint', buffered: true });
} catch (e) {
  report(null);
}
setTimeout(() => report(null), 5000);`;

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { p50: at(0.5), p99: at(0.99), min: sorted[0], max: sorted[sorted.length - 1], n: sorted.length };
}

function connectRequest() {
  return {
    host: process.env.PGHOST ?? '127.0.0.1',
    port: Number(process.env.PGPORT ?? 5432),
    username: process.env.PGUSER ?? 'postgres',
    password: process.env.PGPASSWORD ?? '',
    database: process.env.PGDATABASE ?? 'postgres',
    sslMode: 'disable',
    serverId: SERVER_ID,
  };
}

async function launchOnce(harness, last) {
  const watcher = watchWindowShown(harness.display);
  const page = await harness.launch();
  const renderedAt = Date.now();
  const shownAt = await Promise.race([watcher.shown, sleep(10_000).then(() => null)]);
  watcher.stop();
  const startAt = readStartMs(harness.stateDir);
  const paint = await page.session.executeAsync(FIRST_PAINT_SCRIPT);
  const firstRenderAt = paint.paint === null ? renderedAt : paint.origin + paint.paint;

  await sleep(IDLE_SETTLE_MS);
  const launch = {
    shownMs: shownAt === null ? null : shownAt - startAt,
    renderMs: firstRenderAt - startAt,
    renderSource: paint.paint === null ? 'harness poll' : 'paint timing',
  };
  const tree = processTree(harness.appPid());
  const memory = memoryMb(tree);
  Object.assign(launch, { idlePssMb: memory.pss, idleUssMb: memory.uss, idleRssMb: memory.rss,
    otherWebKit: otherWebKitProcesses(tree) });
  if (last) {
    page.session.callTimeoutMs = 300_000;
    launch.roundTrip = await page.session.executeAsync(ROUND_TRIP_SCRIPT, [ROUND_TRIPS, ROUND_TRIP_BATCH]);
    launch.delivery = await page.session.executeAsync(DELIVERY_SCRIPT, [connectRequest(), QUERY, DELIVERIES]);
  }
  await harness.quitApp();
  return launch;
}

function median(values) {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : null;
}

function markdown(launches, roundTrip, delivery) {
  const f = (v, digits = 0) => (v === null || v === undefined ? '–' : v.toFixed(digits));
  const row = (name, values, digits, unit) => {
    const known = values.filter((v) => v !== null);
    const [low, high] = known.length ? [Math.min(...known), Math.max(...known)] : [null, null];
    return `| ${name} | ${f(median(values), digits)} | ${f(low, digits)} | ${f(high, digits)} | ${known.length} | ${unit} |`;
  };
  const lines = [
    '### 5. The real window under Xvfb (release build, through the end-to-end harness)',
    '',
    '| figure | median | min | max | samples | unit |',
    '|---|---|---|---|---|---|',
    row('process start → window shown', launches.map((l) => l.shownMs), 0, 'ms'),
    row(`process start → first render of the application (${[...new Set(launches.map((l) => l.renderSource))].join(" or ")})`, launches.map((l) => l.renderMs), 0, "ms"),
    row(`idle memory, PSS of the app and its WebKit processes, ${IDLE_SETTLE_MS / 1000} s after first render`,
      launches.map((l) => l.idlePssMb), 0, 'MB'),
    row('the same processes: private memory (USS)', launches.map((l) => l.idleUssMb), 0, 'MB'),
    row('the same processes: RSS', launches.map((l) => l.idleRssMb), 0, 'MB'),
    row('other WebKit processes running on the machine meanwhile', launches.map((l) => l.otherWebKit), 0, ''),
  ];
  if (roundTrip.samples) {
    const s = stats(roundTrip.samples);
    lines.push(`| bridge round trip, db_cancel_query (no database), ${ROUND_TRIPS} calls timed in the page in batches of ${ROUND_TRIP_BATCH}: p50 / p99 of the per-call time | ${f(s.p50, 3)} / ${f(s.p99, 3)} | ${f(s.min, 3)} | ${f(s.max, 3)} | ${s.n} batches | ms |`);
  } else {
    lines.push(`| bridge round trip | failed: ${roundTrip.error} | | | | |`);
  }
  if (delivery.samples) {
    const s = stats(delivery.samples);
    lines.push(`| measurement 1's result delivered to the page, JSON.parse included (${delivery.rows} rows) | ${f(s.p50, 2)} | ${f(s.min, 2)} | ${f(s.max, 2)} | ${s.n} | ms |`);
  } else {
    lines.push(`| delivery of measurement 1 | failed: ${delivery.error} | | | | |`);
  }
  return lines.join('\n') + '\n';
}

async function main() {
  const [app, out] = process.argv.slice(2);
  const workDir = mkdtempSync(join(tmpdir(), 'vantora-bench-window-'));
  const artifactsDir = join(workDir, 'artifacts');
  mkdirSync(artifactsDir);
  const harness = new Harness({ appBinary: resolve(app), workDir, artifactsDir });
  try {
    await harness.start();
    const wrapper = join(workDir, 'vantora-bench-wrapper');
    writeFileSync(wrapper, WRAPPER);
    chmodSync(wrapper, 0o755);
    harness.wrapper = wrapper;
    const launches = [];
    for (let i = 0; i < LAUNCHES; i++) launches.push(await launchOnce(harness, i === LAUNCHES - 1));
    const last = launches[launches.length - 1];
    const rt = last.roundTrip.samples ? stats(last.roundTrip.samples) : null;
    writeFileSync(out, JSON.stringify({
      round_trip_p50_ms: rt?.p50 ?? null,
      round_trip_p99_ms: rt?.p99 ?? null,
      idle_pss_mb: median(launches.map((l) => l.idlePssMb)),
      launches: launches.map(({ roundTrip, delivery, ...rest }) => rest),
      markdown: markdown(launches, last.roundTrip, last.delivery),
    }));
  } finally {
    await harness.stop();
    rmSync(workDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  process.stderr.write(`measure_window: ${error.stack ?? error}\n`);
  process.exit(1);
});
