// Measurement 5: the real window under Xvfb.
//
//   node bench/window/measure_window.mjs <vantora executable> <out.json> [launches]
//
// Two series of launches (5 each by default), both started directly, as a user starts the app
// (no WebDriver), on a private session bus with a keyring, as on a desktop:
//  - plain: a fresh home, the empty state. Started with --report-startup, so the page reports
//    when it first painted; start-up times and the memory 10 s after that.
//  - editor: the PostgreSQL named by the PG* variables (the data set of bench/run), named on the
//    command line, connects at start, and the query tab left open by the set-up launch comes
//    back with its editor; the memory 10 s after the first paint (the editor is shown within
//    about a second of it).
//    The set-up launch goes through the end-to-end harness (WebKitWebDriver): it connects
//    through the server dialog, opens the query tab, and times the bridge round trips and the
//    delivery of measurement 1's result. Under WebDriver (--automation) the view keeps
//    WebKit's GL path, so no memory is taken from it.
// Memory is PSS, USS and RSS summed over the app and its WebKit processes. PSS splits shared
// pages among every process that maps them, so other WebKit processes on the machine lower it:
// before each launch the script waits (up to a minute) until none runs, and every sample
// records how many ran when it was taken.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Context } from '../../tests/e2e/lib/context.mjs';
import { Harness } from '../../tests/e2e/lib/harness.mjs';
import { startKeyring, startXvfb, stopPid, isAlive } from '../../tests/e2e/lib/processes.mjs';
import { pgSettingsFromEnvironment, processTree } from './app_processes.mjs';

const LAUNCHES = Number(process.argv[4] ?? 5);
const IDLE_SETTLE_MS = 10000;  // lets the page's start-up garbage be collected
const ALONE_WAIT_MS = 60_000;
const ROUND_TRIPS = 1000;
const ROUND_TRIP_BATCH = 10;
const DELIVERIES = 30;
const SERVER_ID = 'bench-window';
const QUERY = 'SELECT * FROM bench.rows_1k';

// What a process of the tree is, by its command name: the app itself, WebKit's web or network
// process, or a helper (the sandbox, the D-Bus proxy).
function processKind(pid, rootPid) {
  if (pid === rootPid) return 'app';
  try {
    const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    if (comm.startsWith('WebKitWebProces')) return 'web';
    if (comm.startsWith('WebKitNetworkPr')) return 'network';
  } catch {
    // ended meanwhile
  }
  return 'helpers';
}

// Sums Pss, Rss and the private pages (USS) over `pids`, in MB, with the PSS of each kind of
// process. PSS shares each library page among every process on the machine that maps it, so it
// depends on what else runs.
function memoryMb(pids, rootPid) {
  const total = { pss: 0, rss: 0, uss: 0, byKind: { app: 0, web: 0, network: 0, helpers: 0 } };
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kind = processKind(pid, rootPid);
      for (const line of text.split('\n')) {
        const [key, value] = line.split(/:\s+/);
        const mb = Number.parseInt(value, 10) / 1024;
        if (key === 'Pss') {
          total.pss += mb;
          total.byKind[kind] += mb;
        } else if (key === 'Rss') total.rss += mb;
        else if (key === 'Private_Clean' || key === 'Private_Dirty') total.uss += mb;
      }
    } catch {
      // ended meanwhile, or a kernel thread
    }
  }
  return total;
}

// Processes on the machine, other than `ours`, that map WebKit's library (other users' windows,
// web and network processes): they share its pages and so lower the PSS measured here.
function otherWebKitProcesses(ours) {
  let count = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || ours.includes(Number(name)) || Number(name) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${name}/maps`, 'utf8').includes('libwebkit2gtk')) count += 1;
    } catch {
      // ended meanwhile, or not ours to read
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

// Waits (up to ALONE_WAIT_MS) until no other WebKit process runs on the machine; returns how
// many still ran when it stopped waiting.
async function waitUntilAlone() {
  const deadline = Date.now() + ALONE_WAIT_MS;
  let others = otherWebKitProcesses([]);
  while (others > 0 && Date.now() < deadline) {
    await sleep(1000);
    others = otherWebKitProcesses([]);
  }
  return others;
}

function nowMs() {
  return performance.timeOrigin + performance.now();
}

function sampleMemory(rootPid) {
  const tree = processTree(rootPid);
  return { memory: memoryMb(tree, rootPid), otherWebKit: otherWebKitProcesses(tree) };
}

// Resolves with the start-up report the app writes to stderr (see --report-startup).
function startupReport(child, timeoutMs) {
  return new Promise((done, fail) => {
    let text = '';
    const timer = setTimeout(() => fail(new Error('no start-up report within the time-out')), timeoutMs);
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const match = /vantora: startup (\{.*\})\n/.exec(text);
      if (match) {
        clearTimeout(timer);
        done(JSON.parse(match[1]));
      }
    });
    child.on('exit', (code) => fail(new Error(`the app exited with ${code} before reporting`)));
  });
}

async function endTree(rootPid) {
  const tree = processTree(rootPid);
  await stopPid(rootPid);
  const deadline = Date.now() + 5000;
  while (tree.some((pid) => isAlive(pid)) && Date.now() < deadline) await sleep(100);
  for (const pid of tree) if (isAlive(pid)) await stopPid(pid, 500);
}

// The environment without the PG* variables of the benchmark's own server: the app would take
// them as a server to connect at start.
function withoutServerVariables(env) {
  const names = ['PGHOST', 'PGHOSTADDR', 'PGPORT', 'PGUSER', 'PGDATABASE', 'PGPASSWORD', 'PGSSLMODE'];
  return Object.fromEntries(Object.entries(env).filter(([name]) => !names.includes(name)));
}

// One launch without WebDriver: start-up marks and the memory 10 s after the first paint.
// `session` holds the display, the home and the session bus address; `args` and `env` are the
// app's extra arguments and environment.
async function directLaunch(app, session, { args = [], env: extraEnv = {} } = {}) {
  const othersBefore = await waitUntilAlone();
  const { display, home, busAddress } = session;
  const env = {
    ...withoutServerVariables(process.env),
    ...extraEnv,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    LANG: 'en_US.UTF-8',
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  delete env.WAYLAND_DISPLAY;
  const startMs = nowMs();
  const child = spawn(app, ['--report-startup', ...args], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    const report = await startupReport(child, 60_000);
    const page = report.page;
    const since = (at) => (typeof at === 'number' && at > 0 ? at - startMs : null);
    const paintAt = page.firstPaintMs ?? nowMs();
    await sleep(Math.max(0, paintAt + IDLE_SETTLE_MS - nowMs()));
    const { memory, otherWebKit } = sampleMemory(child.pid);
    return {
      othersBefore,
      mainMs: since(report.mainMs),
      loadStartedMs: since(report.loadStartedMs),
      windowShownMs: since(report.windowShownMs),
      navigationStartMs: since(page.navigationStartMs),
      documentReceivedMs: since(page.documentReceivedMs),
      scriptStartMs: since(page.scriptStartMs),
      firstRenderMs: since(page.firstRenderMs),
      firstPaintMs: since(page.firstPaintMs),
      memory,
      otherWebKit,
    };
  } finally {
    await endTree(child.pid);
  }
}

// The set-up launch through the harness: connects through the server dialog and leaves one
// query tab open; times the bridge in the page meanwhile.
async function setUpEditor(harness, pgSettings) {
  const context = new Context({
    harness,
    pg: { dialogSettings: (overrides) => ({ ...pgSettings, ...overrides }) },
    artifactsDir: harness.artifactsDir,
  });
  await context.launch();
  await context.ensureConnected();
  await context.newQueryTab();
  await sleep(IDLE_SETTLE_MS);  // the editor's own start-up work (schema, worker) has ended
  const session = context.page.session;
  session.callTimeoutMs = 300_000;
  const roundTrip = await session.executeAsync(ROUND_TRIP_SCRIPT, [ROUND_TRIPS, ROUND_TRIP_BATCH]);
  const delivery = await session.executeAsync(DELIVERY_SCRIPT, [connectRequest(), QUERY, DELIVERIES]);
  await harness.quitApp();
  return { roundTrip, delivery };
}

function median(values) {
  const sorted = values.filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : null;
}

const fixed = (v, digits = 0) => (v === null || v === undefined ? '–' : v.toFixed(digits));

function row(name, values, digits, unit) {
  const known = values.filter((v) => v !== null && v !== undefined);
  const [low, high] = known.length ? [Math.min(...known), Math.max(...known)] : [null, null];
  return `| ${name} | ${fixed(median(known), digits)} | ${fixed(low, digits)} | ${fixed(high, digits)} | ${known.length} | ${unit} |`;
}

function memoryRows(launches, state) {
  const m = (pick) => launches.map((l) => (l.memory ? pick(l.memory) : null));
  return [
    row(`${state}: PSS of the app and its WebKit processes`, m((x) => x.pss), 0, 'MB'),
    row('… of which the app process', m((x) => x.byKind.app), 0, 'MB'),
    row('… the web process', m((x) => x.byKind.web), 0, 'MB'),
    row('… the network process', m((x) => x.byKind.network), 0, 'MB'),
    row('… sandbox and D-Bus helpers', m((x) => x.byKind.helpers), 0, 'MB'),
    row(`${state}: private memory (USS)`, m((x) => x.uss), 0, 'MB'),
    row(`${state}: RSS`, m((x) => x.rss), 0, 'MB'),
    row('other processes on the machine mapping WebKit when measured', launches.map((l) => l.otherWebKit), 0, ''),
  ];
}

function markdown(plain, editor, roundTrip, delivery) {
  const header = ['| figure | median | min | max | samples | unit |', '|---|---|---|---|---|---|'];
  const pick = (key) => plain.map((l) => l[key]);
  const lines = [
    '### 5. The real window under Xvfb (release build)',
    '',
    `**5a. Started directly (no WebDriver), empty state.** Times from the instant before the process was started; memory ${IDLE_SETTLE_MS / 1000} s after the first paint. On a private session bus with a keyring, as on a desktop.`,
    '',
    ...header,
    row('process start → main() runs', pick('mainMs'), 0, 'ms'),
    row('process start → page load requested (GTK, web context and view set up)', pick('loadStartedMs'), 0, 'ms'),
    row('process start → window shown', pick('windowShownMs'), 0, 'ms'),
    row('process start → the web process begins the page (WebKit processes started)', pick('navigationStartMs'), 0, 'ms'),
    row('process start → index.html received', pick('documentReceivedMs'), 0, 'ms'),
    row('process start → application script runs (bundle fetched, parsed, imports evaluated)', pick('scriptStartMs'), 0, 'ms'),
    row('process start → first React render committed', pick('firstRenderMs'), 0, 'ms'),
    row('process start → first contentful paint', pick('firstPaintMs'), 0, 'ms'),
    ...memoryRows(plain, 'empty state'),
    '',
    `**5b. Started directly (no WebDriver) with the server on the command line: connected at start, the query tab of the last session back with its editor.** Memory ${IDLE_SETTLE_MS / 1000} s after the first paint.`,
    '',
    ...header,
    row('process start → first contentful paint', editor.map((l) => l.firstPaintMs), 0, 'ms'),
    ...memoryRows(editor, 'query tab open'),
    '',
    '**5c. The bridge, timed in the page (the set-up launch, under WebDriver).**',
    '',
    ...header,
  ];
  if (roundTrip?.samples) {
    const s = stats(roundTrip.samples);
    lines.push(`| bridge round trip, db_cancel_query (no database), ${ROUND_TRIPS} calls timed in the page in batches of ${ROUND_TRIP_BATCH}: p50 / p99 of the per-call time | ${fixed(s.p50, 3)} / ${fixed(s.p99, 3)} | ${fixed(s.min, 3)} | ${fixed(s.max, 3)} | ${s.n} batches | ms |`);
  } else {
    lines.push(`| bridge round trip | failed: ${roundTrip?.error ?? 'not run'} | | | | |`);
  }
  if (delivery?.samples) {
    const s = stats(delivery.samples);
    lines.push(`| measurement 1's result delivered to the page, JSON.parse included (${delivery.rows} rows) | ${fixed(s.p50, 2)} | ${fixed(s.min, 2)} | ${fixed(s.max, 2)} | ${s.n} | ms |`);
  } else {
    lines.push(`| delivery of measurement 1 | failed: ${delivery?.error ?? 'not run'} | | | | |`);
  }
  return lines.join('\n') + '\n';
}

// The launches of one series, after a warm-up launch (the first start creates the app's folders
// and starts the accessibility bus, as a desktop has). Without a session bus in `session`, the
// series gets one of its own, with a keyring.
async function directSeries(app, name, session, options) {
  const keyring = session.busAddress ? undefined : startKeyring({ ...process.env, DISPLAY: session.display });
  const launches = [];
  try {
    const withBus = { busAddress: keyring?.address ?? '', ...session };
    await directLaunch(app, withBus, options);
    for (let i = 0; i < LAUNCHES; i++) {
      launches.push(await directLaunch(app, withBus, options));
      process.stderr.write(`measure_window: ${name} launch ${i + 1}: ${JSON.stringify(launches.at(-1))}\n`);
    }
  } finally {
    if (keyring) await stopPid(keyring.pid);
  }
  return launches;
}

async function plainSeries(app, workDir, artifactsDir) {
  const xvfb = await startXvfb(join(artifactsDir, 'xvfb-plain.log'));
  const home = join(workDir, 'plain-home');
  for (const sub of ['data', 'cache', 'config', 'runtime']) mkdirSync(join(home, sub), { recursive: true, mode: 0o700 });
  try {
    return await directSeries(app, 'plain', { display: xvfb.display, home });
  } finally {
    await stopPid(xvfb.pid);
  }
}

// The set-up launch through the harness, then the direct launches in the home and on the
// session bus (its keyring) it left, with the server named on the command line (the settings
// the dialog saved, so the same server).
async function editorSeries(app, workDir, artifactsDir) {
  const harness = new Harness({ appBinary: app, workDir, artifactsDir });
  const settings = pgSettingsFromEnvironment();
  try {
    await harness.start();
    const bridge = await setUpEditor(harness, settings);
    const uri = `postgresql://${encodeURIComponent(settings.username)}@${settings.host}:${settings.port}/${encodeURIComponent(settings.database)}?sslmode=prefer`;  // the dialog's default
    const launches = await directSeries(app, 'editor', { display: harness.display, home: harness.home, busAddress: harness.keyring?.address }, {
      args: [uri],
      env: { PGPASSWORD: settings.password },
    });
    return { launches, ...bridge };
  } finally {
    await harness.stop();
  }
}

async function main() {
  const [app, out] = process.argv.slice(2);
  const series = process.env.VANTORA_BENCH_WINDOW_SERIES ?? 'plain,editor';
  const workDir = mkdtempSync(join(tmpdir(), 'vantora-bench-window-'));
  const artifactsDir = join(workDir, 'artifacts');
  mkdirSync(artifactsDir);
  try {
    const plain = series.includes('plain') ? await plainSeries(resolve(app), workDir, artifactsDir) : [];
    const editor = series.includes('editor') ? await editorSeries(resolve(app), workDir, artifactsDir) : { launches: [] };
    const rt = editor.roundTrip?.samples ? stats(editor.roundTrip.samples) : null;
    writeFileSync(out, JSON.stringify({
      round_trip_p50_ms: rt?.p50 ?? null,
      round_trip_p99_ms: rt?.p99 ?? null,
      idle_pss_mb: median(plain.map((l) => l.memory.pss)),
      editor_pss_mb: median(editor.launches.map((l) => l.memory.pss)),
      first_paint_ms: median(plain.map((l) => l.firstPaintMs)),
      plain,
      editor: editor.launches,
      markdown: markdown(plain, editor.launches, editor.roundTrip, editor.delivery),
    }, null, 1));
  } finally {
    // The web view's helper processes may still be writing their caches for a moment.
    rmSync(workDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

main().catch((error) => {
  process.stderr.write(`measure_window: ${error.stack ?? error}\n`);
  process.exit(1);
});
