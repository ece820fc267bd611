// A server behind an SSH bastion (scripts/ssh-test-bastion: sshd and a PostgreSQL that only it
// can reach, in a network namespace of their own): added in the dialog with its SSH tunnel,
// the bastion's unknown host key shown and trusted, then the tree browsed and a query run
// through the tunnel. Passes with a note where the bastion cannot run (not root, no namespaces).

import { execFileSync, spawnSync } from 'node:child_process';
import path from 'node:path';
import { check } from '../lib/ui.mjs';

const SERVER = 'Behind the bastion';

/** Starts the bastion; its settings as an object, or null when it cannot run here. */
function startBastion(root) {
  const started = spawnSync(path.join(root, 'scripts/ssh-test-bastion'), ['start'], { encoding: 'utf8' });
  if (started.status === 77) return null;
  if (started.status !== 0) throw new Error(`the bastion did not start: ${started.stderr}`);
  const settings = {};
  for (const line of started.stdout.split('\n')) {
    const match = /^([A-Z_]+)='?([^']*)'?$/.exec(line);
    if (match) settings[match[1]] = match[2];
  }
  return settings;
}

/** A table in the bastion's PostgreSQL, made over its Unix socket inside the namespace. */
function seed(bastion, sql) {
  const dir = bastion.VANTORA_SSH_DIR;
  const namespace = execFileSync('cat', [path.join(dir, 'netns')], { encoding: 'utf8' }).trim();
  execFileSync(
    'ip',
    ['netns', 'exec', namespace, 'psql', '-X', '-q', '-v', 'ON_ERROR_STOP=1', '-c', sql,
      `host=${dir}/pg user=${bastion.VANTORA_SSH_PG_USER} dbname=postgres`],
    { env: { ...process.env, PGPASSWORD: bastion.VANTORA_SSH_PG_PASSWORD }, stdio: ['ignore', 'ignore', 'inherit'] },
  );
}

export default {
  id: 'ssh-tunnel',
  title: 'SSH tunnel: add a server behind a bastion, trust its host key, browse and query',
  async run(context) {
    const bastion = startBastion(context.root);
    if (!bastion) {
      console.log('ssh-tunnel: no test bastion here (needs root and network namespaces); nothing to check');
      return;
    }
    try {
      await runThroughBastion(context, bastion);
    } finally {
      spawnSync(path.join(context.root, 'scripts/ssh-test-bastion'), ['stop', bastion.VANTORA_SSH_DIR], { stdio: 'ignore' });
    }
  },
};

async function runThroughBastion(context, bastion) {
  const { page, ui } = context;
  seed(bastion, 'CREATE TABLE public.tunnelled AS SELECT g AS id, \'row \' || g AS label FROM generate_series(1, 3) g');

  await page.click({ css: 'aside button[aria-label="Add Server"]' });
  await page.waitFor({ role: 'dialog', text: 'Add PostgreSQL Server' });
  await ui.fillServerForm({
    name: SERVER,
    host: 'localhost',
    port: '5432',
    username: bastion.VANTORA_SSH_PG_USER,
    password: bastion.VANTORA_SSH_PG_PASSWORD,
    database: 'postgres',
  });
  const within = await ui.dialog();
  await page.click({ css: '[data-testid="ssh-tunnel-section"] label', text: 'SSH tunnel', within });
  await page.fill({ label: 'SSH host', exact: true, within }, bastion.VANTORA_SSH_HOST);
  await page.fill({ label: 'SSH port', exact: true, within }, bastion.VANTORA_SSH_PORT);
  await page.fill({ label: 'SSH user', exact: true, within }, bastion.VANTORA_SSH_USER);
  await page.click({ css: '[data-testid="ssh-tunnel-section"] label', text: 'Password', exact: true, within });
  await page.fill({ label: 'SSH password', exact: true, within }, bastion.VANTORA_SSH_PASSWORD);

  // The bastion is not known yet: its fingerprint is shown and the connect waits for an answer.
  await ui.dialogButton('Connect');
  const shown = await page.waitFor({ css: '[data-testid="host-key-fingerprint"]' }, 30_000);
  const fingerprint = (await page.textOf(shown)).trim();
  check(fingerprint === bastion.VANTORA_SSH_HOST_FINGERPRINT, `the dialog shows ${fingerprint}, the bastion has ${bastion.VANTORA_SSH_HOST_FINGERPRINT}`);
  await page.screenshot('ssh-tunnel-host-key');
  await ui.dialogButton('Trust and connect');
  await ui.waitForServerStatus(SERVER, 'connected');
  await page.waitForNone({ role: 'dialog' });
  const [record] = (await context.storedServers()).filter((server) => server.name === SERVER);
  check(record?.ssh?.host === bastion.VANTORA_SSH_HOST, 'the server record keeps its bastion');
  check(!JSON.stringify(record).includes(bastion.VANTORA_SSH_PASSWORD), 'no SSH password in local storage');

  // Browse: the table behind the bastion, its rows.
  const table = [SERVER, 'Schemas', 'public', 'Tables', 'tunnelled'];
  await ui.expandPath(table.slice(0, 4));
  await ui.openFromTree(table);
  await ui.tab('tunnelled');
  await page.waitFor({ css: 'td', text: 'row 3', exact: true }, 30_000);

  // A query through the tunnel.
  await ui.contextMenu([SERVER], 'New Query');
  await ui.focusEditor();
  await ui.typeInEditor("SELECT 'through ' || count(*) AS answer FROM public.tunnelled");
  await ui.runWithShortcut();
  await page.waitFor({ css: 'td', text: 'through 3', exact: true }, 30_000);
  await page.screenshot('ssh-tunnel-query');
}
