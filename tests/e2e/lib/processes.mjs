// Child processes of the suite (Xvfb, the WebDriver server, the app), each ended by its own pid.

import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { closeSync, openSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

/** Whether a process with this pid still exists (a zombie of ours counts until reaped). */
export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

/** Sends TERM, waits up to `graceMs`, then KILL. Only the given pid is signalled. */
export async function stopPid(pid, graceMs = 3000) {
  if (!pid || !isAlive(pid)) return;
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline) {
    if (!isAlive(pid)) return;
    await sleep(50);
  }
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

/** A child whose output goes to a log file; `exited` settles with its exit code (or signal name). */
export function startLogged(command, args, { env, logFile, cwd } = {}) {
  const fd = openSync(logFile, 'a');
  const child = spawn(command, args, { env, cwd, stdio: ['ignore', fd, fd] });
  closeSync(fd);
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve(code ?? signal));
    child.on('error', (error) => resolve(`spawn failed: ${error.message}`));
  });
  return { child, pid: child.pid, exited };
}

/** A TCP port on the loopback interface that nothing listens on right now. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Starts Xvfb on a display number of its own choosing (-displayfd) and resolves with
 * the display name once the server accepts connections.
 */
export async function startXvfb(logFile) {
  const fd = openSync(logFile, 'a');
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', fd, fd, 'pipe'],
  });
  closeSync(fd);
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report its display within 20 s')), 20_000);
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}; see ${logFile}`));
    });
  });
  child.stdio[3].destroy();
  return { pid: child.pid, display };
}

/** Reads a small text file, or undefined when it does not exist (yet). */
export function readIfExists(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return undefined;
  }
}

function haveTool(name) {
  return spawnSync('sh', ['-c', 'command -v "$1"', 'sh', name], { stdio: 'ignore' }).status === 0;
}

/**
 * A private session bus with gnome-keyring on it, unlocked with a password made up for this
 * run, so "Save password" reaches a real Secret Service. Undefined when the tools are missing
 * (the app then shows "Save password" disabled). The keyring daemon ends with the bus.
 */
export function startKeyring(env) {
  if (!haveTool('dbus-daemon') || !haveTool('gnome-keyring-daemon')) return undefined;
  const printed = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], {
    env,
    encoding: 'utf8',
  });
  const [address, pid] = printed.trim().split('\n');
  execFileSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: address },
    input: randomBytes(18).toString('base64'),
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  return { address, pid: Number.parseInt(pid, 10) };
}
