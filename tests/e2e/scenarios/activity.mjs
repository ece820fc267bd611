// The server's Activity view: one psql session holds a row lock in an open transaction and a
// second one's UPDATE of the same row waits for it. The view shows the holder as the root of
// the blocking chain with the waiter under it; terminating the holder through the confirmation
// ends the chain and lets the waiter's UPDATE complete. The settings and space sections show
// what the server reports. Then a query tab's own UPDATE waits for such a lock: its editor says
// whose lock it waits for until the holder rolls back and the run completes.

import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { SAMPLE_SERVER } from '../lib/context.mjs';
import { SAMPLE_DATABASE } from '../lib/postgres.mjs';
import { isAlive, stopPid } from '../lib/processes.mjs';
import { check } from '../lib/ui.mjs';

const HOLDER = 'vantora_e2e_lock_holder';
const WAITER = 'vantora_e2e_lock_waiter';
const TAB = `Activity: ${SAMPLE_SERVER}`;
// Both statements leave the row as it was.
const HOLD = 'BEGIN;\nUPDATE shop.orders SET total = total WHERE id = 1;\n';
const WAIT = 'UPDATE shop.orders SET total = total WHERE id = 1;\n';

/**
 * A psql session of its own (named by application_name) reading statements from a pipe: it
 * runs what it was given and waits for more until its input ends.
 */
function startPsql(pg, applicationName, statements, { keepOpen }) {
  const child = spawn(
    'psql',
    ['-X', '-q', '-v', 'ON_ERROR_STOP=1', '-d', pg.conninfo(SAMPLE_DATABASE, { password: undefined, application_name: applicationName }), '-f', '-'],
    { env: { ...process.env, PGPASSWORD: pg.settings.password ?? '' }, stdio: ['pipe', 'ignore', 'pipe'] },
  );
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  child.stdin.on('error', () => {}); // a session ended by the server may close its input first
  child.stdin.write(statements);
  if (!keepOpen) child.stdin.end();
  return { child, exited, errors: () => errors };
}

async function pidOf(pg, applicationName, condition = 'true') {
  const text = await pg.psql(`SELECT pid FROM pg_stat_activity WHERE application_name = '${applicationName}' AND ${condition}`);
  return text ? Number.parseInt(text, 10) : undefined;
}

async function endPsql(psql) {
  if (!psql) return;
  psql.child.stdin.end();
  const quit = await Promise.race([psql.exited, sleep(3000).then(() => 'running')]);
  if (quit === 'running' && isAlive(psql.child.pid)) await stopPid(psql.child.pid);
}

/** Closes a tab with its own Close button; an edited query tab asks first, and is let go. */
async function closeTab(context, title, { edited = false } = {}) {
  const { page, ui } = context;
  await page.click({ role: 'button', text: 'Close tab', exact: true, within: await ui.tab(title) });
  if (edited) {
    // While the box is open nothing else is sent to the page: any other command would dismiss it.
    const question = await page.waitUntil(() => page.session.alertText(), 'the question before closing');
    check(question === 'You have unsaved changes. Close anyway?', `closing asks "${question}"`);
    await page.session.acceptAlert();
  }
  await page.waitUntil(async () => !(await page.exists({ role: 'tab', text: title, exact: true })), `tab "${title}" to close`);
}

function activeTabTitle(page) {
  return page.session.execute(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent?.trim() ?? '';`);
}

/** The editor's run waits for a lock held by a psql session; it completes once that rolls back. */
async function editorWaitsForLock(context) {
  const { page, ui, pg } = context;
  let holder;
  try {
    holder = startPsql(pg, HOLDER, HOLD, { keepOpen: true });
    const holderPid = await page.waitUntil(() => pidOf(pg, HOLDER, "state = 'idle in transaction'"), 'the holder to keep its transaction open');
    await context.newQueryTab();
    const queryTab = await activeTabTitle(page);
    await ui.typeInEditor(WAIT.trim());
    await page.click({ role: 'button', text: 'Run', exact: true, css: 'main button' });
    const waitLine = { css: 'main [role="status"]', text: `Waiting for a lock held by pid ${holderPid}: UPDATE shop.orders` };
    await page.waitFor(waitLine);
    await page.screenshot('activity-editor-lock-wait');
    holder.child.stdin.end('ROLLBACK;\n');
    check((await holder.exited) === 0, `the holder rolled back (psql: ${holder.errors().trim()})`);
    await page.waitFor({ role: 'button', text: 'Run', exact: true, css: 'main button' }, 30_000);
    await page.waitForNone(waitLine);
    check(!(await page.exists({ css: '[data-testid="sql-editor"] ~ [role="alert"]' })), 'the run ended without an error');

    await closeTab(context, queryTab, { edited: true });
    await ui.expandPath([SAMPLE_SERVER, 'Query Editor']);
    await ui.contextMenu([SAMPLE_SERVER, 'Query Editor', queryTab], 'Delete');
    await ui.dialogButton('Delete');
    await page.waitUntil(async () => !(await ui.treeRow([SAMPLE_SERVER, 'Query Editor', queryTab])), 'the saved query to go');
  } finally {
    await endPsql(holder);
  }
}

export default {
  id: 'activity',
  title: 'activity: a blocking chain shown and ended by terminating its root; settings and space; a query tab waiting for a lock',
  async run(context) {
    const { page, ui, pg } = context;
    await context.ensureConnected();
    let holder;
    let waiter;
    try {
      holder = startPsql(pg, HOLDER, HOLD, { keepOpen: true });
      const holderPid = await page.waitUntil(() => pidOf(pg, HOLDER, "state = 'idle in transaction'"), 'the holder to keep its transaction open');
      waiter = startPsql(pg, WAITER, WAIT, { keepOpen: false });
      const waiterPid = await page.waitUntil(() => pidOf(pg, WAITER, "wait_event_type = 'Lock'"), 'the waiter to wait for the lock');

      await ui.contextMenu([SAMPLE_SERVER], 'Activity');
      await ui.activateTab(TAB);

      // The chain: the holder at the root, the waiter under it; the waiter's row names the holder.
      const chain = `section[aria-label="Lock waits"] li[data-pid="${holderPid}"] li[data-pid="${waiterPid}"]`;
      await page.waitFor({ css: chain });
      const rootLine = await page.find({ css: `section[aria-label="Lock waits"] li[data-pid="${holderPid}"] > div` });
      const rootText = await page.textOf(rootLine);
      check(rootText.includes('idle in transaction') && rootText.includes('UPDATE shop.orders'), `the root line reads "${rootText}"`);
      const waiterLine = await page.textOf(await page.find({ css: `${chain} > div` }));
      check(waiterLine.includes('waits for ShareLock'), `the waiter's line reads "${waiterLine}"`);
      const waiterRow = await page.find({ css: `main tbody tr[data-pid="${waiterPid}"]` });
      check((await page.textOf(waiterRow)).includes(`waiting for pid ${holderPid}`), 'the waiter’s row names the pid it waits for');
      await page.waitForMainText('as of ');
      await page.screenshot('activity-blocking-chain');

      // Terminate the root through the confirmation, which names it and shows its statement.
      await page.click({ role: 'button', text: `Terminate pid ${holderPid}`, exact: true, within: rootLine });
      const dialog = await ui.dialog();
      await page.waitUntil(
        () => page.session.execute('return getComputedStyle(arguments[0]).opacity === "1";', [dialog]),
        'the confirmation to finish opening',
      );
      const question = await page.textOf(dialog);
      check(question.includes(`Terminate pid ${holderPid}?`), `the confirmation reads "${question}"`);
      check(question.includes('UPDATE shop.orders SET total = total WHERE id = 1'), 'the confirmation shows the holder’s statement');
      await page.screenshot('activity-confirm-terminate');
      await ui.dialogButton('Terminate session');

      await page.waitFor({ css: 'main [role="status"]', text: `Terminated pid ${holderPid}`, exact: true });
      await page.waitForMainText('No session is waiting for a lock');
      check(!(await page.exists({ css: chain })), 'the chain is gone');
      const waiterEnd = await Promise.race([waiter.exited, sleep(15_000).then(() => 'still running')]);
      check(waiterEnd === 0, `the waiter's UPDATE completes (psql ended with ${waiterEnd}: ${waiter.errors().trim()})`);
      check((await pidOf(pg, HOLDER)) === undefined, 'the holder’s session is gone from the server');
      await ui.waitForLogEntry('info', `Terminated pid ${holderPid}`);

      // The other two sections, from the same server.
      await page.click({ role: 'tab', text: 'Settings', exact: true, scope: 'main' });
      await page.fill({ label: 'Search settings', exact: true }, 'max_connections');
      await page.waitFor({ css: 'main tr[data-name="max_connections"]' });
      check(!(await page.exists({ css: 'main tr[data-name="shared_buffers"]' })), 'the search leaves other settings out');
      await page.fill({ label: 'Search settings', exact: true }, 'memory');
      await page.waitFor({ css: 'main tr[data-name="work_mem"]' });
      await page.screenshot('activity-settings');
      await page.click({ role: 'tab', text: 'Space', exact: true, scope: 'main' });
      await page.waitFor({ css: 'main section[aria-label="Databases"] td', text: SAMPLE_DATABASE, exact: true });
      await page.waitFor({ css: 'main section[aria-label="Largest tables"] td', text: 'customers' });
      await page.waitFor({ css: 'main section[aria-label="Largest indexes"] td', text: 'orders_customer_idx' });
      await page.screenshot('activity-space');
      await page.click({ role: 'tab', text: 'Sessions', exact: true, scope: 'main' });
      await page.waitForMainText('No session is waiting for a lock');
    } finally {
      await endPsql(holder);
      await endPsql(waiter);
    }
    await closeTab(context, TAB);
    await editorWaitsForLock(context);
  },
};
