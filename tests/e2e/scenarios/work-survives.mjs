// Work that survives: a function's source in the read-only editor; a typed query and its tab
// back after a restart; a password saved in the keyring used by the tree's Connect after a
// restart; the app started with a URI finds its server connected. Runs last: from here on the
// sample server connects without the dialog.

import { writeFileSync } from 'node:fs';
import { SAMPLE_SERVER } from '../lib/context.mjs';
import { SAMPLE_DATABASE } from '../lib/postgres.mjs';
import { check } from '../lib/ui.mjs';

const KEPT_SQL = 'SELECT 42 AS kept';

function mainText(page) {
  return page.session.execute("return document.querySelector('main').textContent.replace(/\\u00a0/g, ' ');");
}

/** The tabs' titles and which one is active (titles may repeat: a deleted query's tab stays open). */
function tabRow(page) {
  return page.session.execute(`
    const tabs = [...document.querySelectorAll('[role="tab"]')];
    // (An edited query's tab shows a dot after its title.)
    return { titles: tabs.map((tab) => tab.textContent.replace('●', '').trim()), active: tabs.findIndex((tab) => tab.getAttribute('aria-selected') === 'true') };`);
}

async function restart(context, args = []) {
  check((await context.harness.closeWindow()) === 0, 'the window closes with status 0');
  await context.launch(args);
}

async function functionSource({ page, ui }) {
  await ui.expandPath([SAMPLE_SERVER, 'Schemas', 'shop', 'Functions']);
  await ui.openFromTree([SAMPLE_SERVER, 'Schemas', 'shop', 'Functions', 'order_total']);
  await page.waitUntil(
    async () => (await mainText(page)).includes('CREATE OR REPLACE FUNCTION shop.order_total(p_customer integer)'),
    'the function source',
    30_000,
  );
  await page.waitFor({ css: '[data-testid="function-source"] .monaco-editor' }, 30_000);
  check(!(await mainText(page)).includes('Loading...'), 'the language is known');
  check(await page.exists({ role: 'button', text: 'Copy', exact: true }), 'the copy button is there');
  await page.screenshot('work-survives-function-source');
}

async function queryAndTabSurvive(context) {
  const { page, ui } = context;
  await context.newQueryTab();
  const before = await tabRow(page);
  await ui.typeInEditor(KEPT_SQL);
  // The editor writes 300 ms after the last key; the store writes storage at once.
  await page.waitUntil(
    async () => (await page.session.execute("return localStorage.getItem('vantora-saved-queries') ?? '';")).includes(KEPT_SQL),
    'the query text in storage',
  );
  await restart(context);
  await context.ensureConnected();
  // The tabs come back in their order once the server is connected; the query's is where it was.
  await context.page.waitUntil(async () => (await tabRow(context.page)).titles.length === before.titles.length, 'the tabs to come back');
  const tab = await context.page.session.execute("return document.querySelectorAll('[role=\"tab\"]')[arguments[0]];", [
    before.active,
  ]);
  const title = (await tabRow(context.page)).titles[before.active];
  check(title === before.titles[before.active], `the query tab is back where it was (found "${title}")`);
  await context.page.session.click(tab);
  await context.page.waitUntil(async () => (await context.ui.editorText()) === KEPT_SQL, 'the restored text in its tab', 30_000);
  await context.page.screenshot('work-survives-restored-tab');
}

async function savedPasswordConnects(context) {
  const { page, ui } = context;
  await ui.contextMenu([SAMPLE_SERVER], 'Disconnect');
  await ui.waitForServerStatus(SAMPLE_SERVER, 'disconnected');
  await ui.contextMenu([SAMPLE_SERVER], 'Connect');
  await ui.fillServerForm({ password: context.serverSettings().password });
  const saveBox = await page.waitFor({ label: 'Save password', exact: true });
  check((await page.attribute(saveBox, 'disabled')) === null, 'a keyring runs, so "Save password" is offered');
  await page.session.click(saveBox);
  await ui.dialogButton('Connect');
  await ui.waitForServerStatus(SAMPLE_SERVER, 'connected');
  await ui.waitForLogEntry('info', 'Password stored securely');

  await restart(context);
  await context.ui.openFromTree([SAMPLE_SERVER]);
  await context.ui.waitForServerStatus(SAMPLE_SERVER, 'connected');
  check(!(await context.page.exists({ role: 'dialog' })), 'no dialog was needed');
  const stored = await context.page.session.execute('return JSON.stringify(localStorage);');
  check(!stored.includes(context.pg.settings.password), 'local storage holds no password');
}

async function uriStart(context) {
  const { host, port, user, password } = context.pg.settings;
  writeFileSync(context.harness.pgpassFile, `${host}:${port}:${SAMPLE_DATABASE}:${user}:${password}\n`, { mode: 0o600 });
  try {
    await restart(context, [`postgresql://${user}@${host}:${port}/${SAMPLE_DATABASE}?sslmode=disable`]);
    const name = `${SAMPLE_DATABASE} on ${host}:${port}`;
    await context.ui.waitForTreeRow([name]);
    await context.ui.waitForServerStatus(name, 'connected');
    await context.page.screenshot('work-survives-uri-start');
  } finally {
    writeFileSync(context.harness.pgpassFile, '', { mode: 0o600 });
  }
}

export default {
  id: 'work-survives',
  title: 'work survives: function source, query and tab after restart, saved password, URI start',
  async run(context) {
    await context.ensureConnected();
    await functionSource(context);
    await queryAndTabSurvive(context);
    await savedPasswordConnects(context);
    await uriStart(context);
  },
};
