// A first start on an empty home: the empty state, adding the sample server, testing and
// connecting it, and the log entries those steps leave.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

export default {
  id: 'first-start',
  title: 'first start: add, test and connect a server',
  async run(context) {
    const { page, ui } = context;
    await page.waitForMainText('Connect to a PostgreSQL server to get started.');
    await page.waitForText('No servers configured', undefined, 'aside');
    check(!(await page.exists({ css: '.activity-log-panel' })), 'the log panel is hidden while nothing is connected');

    await page.click({ css: 'main button', text: 'Add Server', exact: true });
    await page.waitFor({ role: 'dialog', text: 'Add PostgreSQL Server' });
    const settings = context.serverSettings();
    await ui.fillServerForm(settings);

    await ui.dialogButton('Test Connection');
    const alert = await page.waitFor({ role: 'alert', text: 'Connection successful' }, 30_000);
    const testText = await page.textOf(alert);
    check(/Connection successful \(\d+ms\)/.test(testText), `test result reads "${testText}"`);
    check((await ui.serverStatus(SAMPLE_SERVER)) === undefined, 'a connection test registers no server');

    await ui.dialogButton('Connect');
    await ui.waitForServerStatus(SAMPLE_SERVER, 'connected');
    await page.waitForNone({ role: 'dialog' });
    await page.waitForMainText('Select an item from the tree to view details');

    await ui.openLog();
    const where = `${settings.host}:${settings.port}/${settings.database}`;
    await ui.waitForLogEntry('info', `Testing connection to ${where}`);
    await ui.waitForLogEntry('info', 'Connection test successful (');
    await ui.waitForLogEntry('info', `Connecting to ${where} as ${settings.username}`);
    await ui.waitForLogEntry('info', `Connected to ${SAMPLE_SERVER} (${where})`);
    const header = await page.textOf(await ui.logHeader());
    check(/Activity Log\s*4 entries/.test(header), `log header reads "${header}"`);
  },
};
