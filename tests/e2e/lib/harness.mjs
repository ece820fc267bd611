// The surroundings of the window under test: a temporary home, Xvfb, WebKitWebDriver, and the
// app itself, started through the driver and ended by its pid whatever happens.

import { appendFileSync, chmodSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Page } from './page.mjs';
import { freePort, isAlive, readIfExists, startKeyring, startLogged, startXvfb, stopPid } from './processes.mjs';
import { Session, waitForDriver } from './webdriver.mjs';

// The driver starts this script as "the browser"; it records the app's pid and exit status,
// which the suite needs because the app is the driver's child, not ours.
const WRAPPER = `#!/bin/sh
"$VANTORA_E2E_APP" "$@" >>"$VANTORA_E2E_APP_LOG" 2>&1 &
app=$!
echo "$app" >"$VANTORA_E2E_STATE/app.pid"
trap 'kill -TERM "$app" 2>/dev/null' TERM INT
wait "$app"
status=$?
echo "$status" >"$VANTORA_E2E_STATE/app.status"
exit "$status"
`;

export class Harness {
  /**
   * @param {object} options
   * @param {string} options.appBinary absolute path of the executable under test
   * @param {string} options.workDir   temporary folder of this run (home, state files)
   * @param {string} options.artifactsDir where logs and screenshots go
   */
  constructor({ appBinary, workDir, artifactsDir }) {
    this.appBinary = appBinary;
    this.workDir = workDir;
    this.artifactsDir = artifactsDir;
    this.stateDir = join(workDir, 'state');
    this.home = join(workDir, 'home');
    // Answers the app's save dialog under --automation (a native dialog cannot be driven).
    this.saveDir = join(workDir, 'home', 'exports');
    this.pids = { xvfb: undefined, driver: undefined };
    this.session = undefined;
    this.launches = 0;
  }

  async start() {
    mkdirSync(this.stateDir, { recursive: true });
    for (const sub of ['data', 'cache', 'config', 'runtime', 'exports']) mkdirSync(join(this.home, sub), { recursive: true, mode: 0o700 });
    const wrapper = join(this.workDir, 'vantora-under-test');
    writeFileSync(wrapper, WRAPPER);
    chmodSync(wrapper, 0o755);
    this.wrapper = wrapper;

    const xvfb = await startXvfb(join(this.artifactsDir, 'xvfb.log'));
    this.pids.xvfb = xvfb.pid;
    this.display = xvfb.display;

    this.port = await freePort();
    const env = {
      ...process.env,
      DISPLAY: this.display,
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      // An English desktop: the page's number formatting follows the user's language.
      LANG: 'en_US.UTF-8',
      HOME: this.home,
      XDG_DATA_HOME: join(this.home, 'data'),
      XDG_CACHE_HOME: join(this.home, 'cache'),
      XDG_CONFIG_HOME: join(this.home, 'config'),
      XDG_RUNTIME_DIR: join(this.home, 'runtime'),
      VANTORA_E2E_APP: this.appBinary,
      VANTORA_E2E_APP_LOG: join(this.artifactsDir, 'app.log'),
      VANTORA_E2E_STATE: this.stateDir,
      // libpq's password file for the app; empty unless a scenario writes it.
      PGPASSFILE: join(this.home, 'pgpass'),
      VANTORA_E2E_SAVE_DIR: this.saveDir,
    };
    delete env.WAYLAND_DISPLAY;
    delete env.DBUS_SESSION_BUS_ADDRESS;
    for (const name of ['PGHOST', 'PGHOSTADDR', 'PGPORT', 'PGUSER', 'PGDATABASE', 'PGPASSWORD', 'PGSSLMODE']) delete env[name];
    this.pgpassFile = env.PGPASSFILE;
    this.keyring = startKeyring(env);
    if (this.keyring) env.DBUS_SESSION_BUS_ADDRESS = this.keyring.address;
    const driver = startLogged('WebKitWebDriver', [`--port=${this.port}`], {
      env,
      logFile: join(this.artifactsDir, 'driver.log'),
    });
    this.pids.driver = driver.pid;
    this.base = `http://127.0.0.1:${this.port}`;
    await Promise.race([
      waitForDriver(this.base, 20_000),
      driver.exited.then((code) => {
        throw new Error(`WebKitWebDriver exited with ${code}`);
      }),
    ]);
  }

  appPid() {
    const text = readIfExists(join(this.stateDir, 'app.pid'));
    return text === undefined ? undefined : Number.parseInt(text, 10);
  }

  /** Starts the app in a new session and waits until the page has rendered. */
  async launch(extraArgs = []) {
    if (this.session) throw new Error('the app is already running');
    rmSync(join(this.stateDir, 'app.pid'), { force: true });
    rmSync(join(this.stateDir, 'app.status'), { force: true });
    this.launches += 1;
    appendFileSync(join(this.artifactsDir, 'app.log'), `\n--- launch ${this.launches} ---\n`);
    try {
      this.session = await Session.create(this.base, {
        browserName: 'vantora',
        'webkitgtk:browserOptions': { binary: this.wrapper, args: ['--automation', ...extraArgs] },
      });
    } catch (error) {
      // A failed session start leaves the app running: end it by its pid.
      await this.killApp();
      throw error;
    }
    const page = new Page(this.session, this.artifactsDir);
    await page.waitUntil(
      () => page.session.execute("return document.title === 'Vantora' && document.getElementById('root')?.childElementCount > 0;"),
      'the page to render',
      30_000,
    );
    return page;
  }

  /**
   * Closes the window as a user would and resolves with the app's exit status once
   * the process has ended.
   */
  async closeWindow(timeoutMs = 20_000) {
    const session = this.session;
    this.session = undefined;
    try {
      await session.closeWindow();
    } catch {
      // The driver may report the window's end as an error: the exit status below decides.
    }
    const statusFile = join(this.stateDir, 'app.status');
    const deadline = Date.now() + timeoutMs;
    while (readIfExists(statusFile) === undefined) {
      if (Date.now() > deadline) {
        await this.killApp();
        throw new Error(`the app did not exit within ${timeoutMs / 1000} s of closing its window`);
      }
      await sleep(100);
    }
    try {
      await session.delete();
    } catch {
      // The session ended with its window.
    }
    return Number.parseInt(readIfExists(statusFile), 10);
  }

  /** Ends the session and the app, whatever state they are in. */
  async quitApp() {
    const session = this.session;
    this.session = undefined;
    if (session) {
      try {
        await session.delete();
      } catch {
        // ended below by pid
      }
    }
    await this.killApp();
  }

  async killApp() {
    const pid = this.appPid();
    if (pid && isAlive(pid)) await stopPid(pid);
  }

  isAppAlive() {
    const pid = this.appPid();
    return pid !== undefined && isAlive(pid);
  }

  async stop() {
    await this.quitApp();
    await stopPid(this.pids.driver);
    await stopPid(this.pids.xvfb);
    if (this.keyring) await stopPid(this.keyring.pid);
  }
}
