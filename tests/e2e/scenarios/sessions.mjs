// Independent sessions: a long statement runs in a query tab of one server while that server's
// tree loads a schema's tables and another server's table page loads with its rows. Neither
// waits for the statement: both are seen while it still runs, and it then ends with its result.
// A transaction begun in the tab is shown, and closing the tab asks before rolling it back.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

const OTHER_SERVER = 'Second shop';
const LONG_QUERY = 'SELECT pg_sleep(6) AS independent_sessions';
const activeLongQueries = `SELECT count(*) FROM pg_stat_activity WHERE query = '${LONG_QUERY}' AND state = 'active'`;
const openTransactions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state LIKE 'idle in transaction%'";
const TABLES = ['Schemas', 'shop', 'Tables'];
const CANCEL = { role: 'button', text: 'Cancel', exact: true, css: 'main button' };

function activeTabTitle(page) {
  return page.session.execute(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent?.trim() ?? '';`);
}

/** Shows the tabs of `name` through the server row above the tabs (two servers have tabs). */
async function showServerTabs(page, name) {
  const button = await page.waitFor({ role: 'button', text: `${name} (`, css: '[aria-label="Servers"] button' });
  await page.session.click(button);
  await page.waitUntil(async () => (await page.attribute(button, 'aria-pressed')) === 'true', `the tabs of ${name}`);
}

function shownTabTitles(page) {
  return page.session.execute(
    `return [...document.querySelectorAll('[role="tab"]')].map((tab) => (tab.textContent ?? '').replace('●', '').trim());`,
  );
}

/** Closes an edited query tab with its own Close button and answers yes to the question that follows. */
async function closeEditedTab(context, title, expectedQuestion) {
  const { page, ui } = context;
  const close = await page.waitFor({ role: 'button', text: 'Close tab', exact: true, within: await ui.tab(title) });
  await page.session.click(close);
  // While the box is open nothing else is sent to the page: any other command would dismiss it.
  const question = await page.waitUntil(() => page.session.alertText(), 'the question before closing');
  check(question === expectedQuestion, `closing asks "${question}"`);
  await page.session.acceptAlert();
  await page.waitUntil(async () => !(await shownTabTitles(page)).includes(title), `tab "${title}" to close`);
}

export default {
  id: 'sessions',
  title: 'independent sessions: a tree and another server’s table load while a query tab runs',
  async run(context) {
    const { page, ui, pg } = context;
    await context.ensureConnected();
    // Connected afresh, the server's tree has nothing loaded: expanding it asks the server.
    await ui.contextMenu([SAMPLE_SERVER], 'Disconnect');
    await ui.waitForServerStatus(SAMPLE_SERVER, 'disconnected');
    await context.ensureConnected();
    await context.ensureConnected(OTHER_SERVER);
    await ui.expandPath([OTHER_SERVER, ...TABLES]);

    await context.newQueryTab();
    const queryTab = await activeTabTitle(page);
    await ui.typeInEditor(LONG_QUERY);
    await page.click({ role: 'button', text: 'Run', exact: true, css: 'main button' });
    await page.waitFor(CANCEL);
    await page.waitUntil(async () => (await pg.psql(activeLongQueries)) === '1', 'the long query to run on the server');

    // The same server's tree, while the statement runs in the tab's session.
    await ui.expandPath([SAMPLE_SERVER, ...TABLES]);
    await ui.waitForTreeRow([SAMPLE_SERVER, ...TABLES, 'customers']);
    check(await page.exists(CANCEL), 'the query still runs when the tables of its server are listed');
    await page.screenshot('sessions-tree-while-running');

    // Another server's table page, with its rows.
    await ui.openFromTree([OTHER_SERVER, ...TABLES, 'customers']);
    await page.waitFor({ css: 'main td', text: 'Customer 1', exact: true });
    check((await pg.psql(activeLongQueries)) === '1', 'the query still runs on the server when the other server’s rows are shown');
    const shown = await page.find({ css: '[aria-label="Servers"] button[aria-pressed="true"]' });
    check((await page.textOf(shown)).startsWith(`${OTHER_SERVER} (`), 'the rows shown are the other server’s');
    await page.screenshot('sessions-table-while-running');

    // Back in the query tab the statement is still running, and then ends with its row.
    await showServerTabs(page, SAMPLE_SERVER);
    await ui.activateTab(queryTab);
    check(await page.exists(CANCEL), 'the query tab still shows its run after the other server’s page loaded');
    await page.waitFor({ css: 'main th', text: 'independent_sessions' }, 30_000);
    await page.waitForMainText('1 rows');
    await page.waitFor({ role: 'button', text: 'Run', exact: true, css: 'main button' });
    check(!(await page.exists({ css: '[data-testid="sql-editor"] ~ [role="alert"]' })), 'the run ended without an error');

    // A transaction begun in the tab stays open in its session, is shown, and is rolled back
    // when the tab closes after the user agrees.
    await ui.typeInEditor('BEGIN');
    await ui.runWithShortcut();
    await page.waitFor({ css: 'main [role="status"]', text: 'In transaction', exact: true });
    await page.waitFor({ css: '[role="tab"] [aria-label="Open transaction"]' });
    check((await pg.psql(openTransactions)) === '1', 'the transaction is open on the server');

    // Left as found: the query tab and its saved query go, and so does the second server.
    await closeEditedTab(
      context,
      queryTab,
      `You have unsaved changes. This tab has an open transaction on ${SAMPLE_SERVER}. Close it and roll the transaction back?`,
    );
    await page.waitUntil(async () => (await pg.psql(openTransactions)) === '0', 'the transaction to be rolled back');
    await ui.expandPath([SAMPLE_SERVER, 'Query Editor']);
    await ui.contextMenu([SAMPLE_SERVER, 'Query Editor', queryTab], 'Delete');
    await ui.dialogButton('Delete');
    await page.waitUntil(async () => !(await ui.treeRow([SAMPLE_SERVER, 'Query Editor', queryTab])), 'the saved query to go');
    await ui.contextMenu([OTHER_SERVER], 'Remove Server');
    await ui.dialogButton('Remove');
    await page.waitUntil(async () => (await ui.serverStatus(OTHER_SERVER)) === undefined, `"${OTHER_SERVER}" to be removed`);
  },
};
