// The editor scenario again, in a network namespace that has nothing but loopback: the app
// must need no network beyond the database (the editor is bundled, not fetched). The suite
// runs itself there with --offline and reports through its summary line.

import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { check } from '../lib/ui.mjs';

const ISOLATED_RUN_LIMIT_MS = 6 * 60_000;

function runIsolated(command, env) {
  return new Promise((resolve) => {
    // Loopback up and no route to anywhere else (checked, or the run would prove nothing).
    // The X sockets folder is private too: in a fresh network namespace no abstract X socket
    // is taken, so the run's Xvfb would claim display 0 and replace the socket file of the
    // display 0 outside (the suite's own window, or another run's).
    const shell = [
      'ip link set lo up',
      '! ip route get 192.0.2.1 >/dev/null 2>&1',
      'mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix',
      `exec ${command}`,
    ].join(' && ');
    const child = spawn('unshare', ['--net', '--mount', '--', 'sh', '-c', shell], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
    });
    child.stderr.on('data', (chunk) => {
      output += chunk;
    });
    // The isolated run bounds its own waits; this only guards against a hang of the whole run.
    const guard = setTimeout(() => child.kill('SIGTERM'), ISOLATED_RUN_LIMIT_MS);
    child.on('exit', (code) => {
      clearTimeout(guard);
      resolve({ code, output });
    });
  });
}

export default {
  id: 'offline-editor',
  title: 'query without a network route (loopback only)',
  standalone: true,
  async run(context) {
    // The window of the main run is not needed here; the isolated run starts its own.
    await context.harness.quitApp();
    context.page = undefined;
    const script = join(context.root, 'tests/e2e/run.mjs');
    const env = {
      ...process.env,
      // Inside the namespace the server's TCP port is out of reach; its Unix socket is not.
      VANTORA_TEST_PG: context.pg.conninfo(undefined, { host: await context.pg.socketDirectory() }),
      VANTORA_E2E_ARTIFACTS: join(context.artifactsDir, 'offline'),
      VANTORA_E2E_APP: context.harness.appBinary,
    };
    const { code, output } = await runIsolated(`node ${JSON.stringify(script)} --offline`, env);
    const lines = output.trim().split('\n');
    const summary = lines.at(-1);
    for (const line of lines.filter((l) => /^(PASS|FAIL) /.test(l))) console.log(`      offline: ${line}`);
    check(code === 0 && /^\d+ passed, 0 failed$/.test(summary), `isolated run: ${summary}`);
  },
};
