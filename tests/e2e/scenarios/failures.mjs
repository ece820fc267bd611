// Failure paths a user meets: a wrong password, a syntax error, and a table dropped behind
// the app's back while its tab is open.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';
import { openHistory } from './query.mjs';

export const WRONG_PASSWORD_SERVER = 'Wrong password';
const SHOP_TABLES = [SAMPLE_SERVER, 'Schemas', 'shop', 'Tables'];

export default {
  id: 'failure-paths',
  title: 'failure paths: wrong password, syntax error, dropped table',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    await ui.openLog();

    // Wrong password: the dialog stays open with the server's message; the server shows "error".
    await page.click({ css: 'aside button[aria-label="Add Server"]' });
    await ui.fillServerForm(context.serverSettings({ name: WRONG_PASSWORD_SERVER, password: 'not-the-password' }));
    await ui.dialogButton('Connect');
    const message = await page.waitFor({ role: 'alert', text: 'password authentication failed' }, 30_000);
    check((await page.textOf(message)).includes(context.pg.settings.user), 'the message names the user');
    await ui.waitForServerStatus(WRONG_PASSWORD_SERVER, 'error');
    await ui.waitForLogEntry('error', 'Connection failed: ');
    await page.screenshot('04-failure-paths-password');
    await ui.dialogButton('Cancel');
    await page.waitForNone({ role: 'dialog' });
    check((await ui.serverStatus(SAMPLE_SERVER)) === 'connected', 'the other server stays connected');

    // A syntax error: the error bar, the log and the history carry the server's text.
    await context.newQueryTab();
    await ui.typeInEditor('SELEC 1');
    await ui.runWithShortcut();
    await ui.waitForErrorBar('syntax error at or near "SELEC"', 30_000);
    await ui.waitForLogEntry('error', 'Query failed: ERROR: syntax error at or near "SELEC"');
    const [latest] = await openHistory(page);
    check(latest.sql === 'SELEC 1' && latest.status === 'error', 'the history records the failed run');
    check(latest.text.includes('syntax error at or near "SELEC"'), 'the history entry shows the error text');
    await page.click({ role: 'button', text: 'Close', exact: true, css: 'main button' });
    const queryTabTitle = await page.run("return document.querySelector('[role=\"tab\"][aria-selected=\"true\"]').textContent;");

    // A table dropped while its tab is open: coming back to the tab reloads and fails.
    await ui.expandPath(SHOP_TABLES);
    await ui.openFromTree([...SHOP_TABLES, 'scratch']);
    await page.waitForMainText('shop.scratch');
    await page.waitFor({ scope: 'main', text: '0 rows', exact: true });
    await pg.psql('DROP TABLE shop.scratch');
    await ui.activateTab(queryTabTitle);
    await page.waitFor({ css: '[data-testid="sql-editor"]' });
    await ui.activateTab('scratch');
    await page.waitForMainText('Failed to load data');
  },
};
