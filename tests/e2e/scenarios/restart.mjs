// Closing the window ends the process with status 0; the next start brings back the server
// list and the log panel's open (or closed) state and the open tabs, with every server
// disconnected; the tabs come back when their server connects.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

/** Names of the top-level rows of the explorer, in order. */
function serverNames(page) {
  return page.session.execute(`
    const tree = document.querySelector('[role="tree"]');
    if (!tree) return [];
    return [...tree.children].filter((el) => el.getAttribute('role') === 'treeitem')
      .map((row) => row.querySelector('span[title]').getAttribute('title'));`);
}

function tabTitles(page) {
  return page.session.execute("return [...document.querySelectorAll('[role=\"tab\"]')].map((tab) => tab.textContent);");
}

export default {
  id: 'restart',
  title: 'restart: exit status 0, servers and log panel state back, all disconnected, no tabs',
  async run(context) {
    await context.ensureConnected();
    await context.ui.openLog();
    const namesBefore = await serverNames(context.page);
    const tabsBefore = await tabTitles(context.page);
    check(namesBefore.includes(SAMPLE_SERVER), 'the sample server is listed before the restart');

    const status = await context.harness.closeWindow();
    check(status === 0, `the app exited with status ${status} after its window was closed`);

    await context.launch();
    const { page, ui } = context;
    await page.waitForMainText('Connect to a PostgreSQL server to get started.');
    await ui.waitForTreeRow([SAMPLE_SERVER]);
    const namesAfter = await serverNames(page);
    check(JSON.stringify(namesAfter) === JSON.stringify(namesBefore), `servers after restart: ${namesAfter.join(', ')}`);
    for (const name of namesAfter) {
      check((await ui.serverStatus(name)) === 'disconnected', `server "${name}" starts disconnected`);
    }

    const stored = await page.session.execute("return localStorage.getItem('vantora-connections');");
    check(!stored.includes(context.pg.settings.password), 'the stored server list holds no password');
    check(
      (await page.session.execute("return localStorage.getItem('activityLog.vantora.panelOpen');")) === 'true',
      'the log panel state is stored',
    );

    // Connecting again from the explorer: the edit dialog holds the stored settings.
    await ui.openFromTree([SAMPLE_SERVER]);
    await page.waitFor({ role: 'dialog', text: 'Edit Server' });
    const host = await page.inputValue(await page.waitFor({ label: 'Host', exact: true }));
    check(host === context.serverSettings().host, `the dialog shows host "${host}"`);
    await ui.fillServerForm({ password: context.serverSettings().password });
    await ui.dialogButton('Connect');
    await ui.waitForServerStatus(SAMPLE_SERVER, 'connected');
    await page.waitForNone({ role: 'dialog' });

    check(await ui.isLogOpen(), 'the log panel opens as it was left');
    const tabsAfter = await page.waitUntil(async () => {
      const titles = await tabTitles(page);
      return titles.length === tabsBefore.length && titles;
    }, 'the tabs to come back');
    check(JSON.stringify(tabsAfter) === JSON.stringify(tabsBefore), `tabs after restart: ${tabsAfter.join(', ')}`);

    // Closed is remembered too.
    await page.session.click(await ui.logHeader());
    await page.waitForNone({ css: '.activity-log-panel__content' });
    check((await context.harness.closeWindow()) === 0, 'the second close exits with 0');
    await context.launch();
    await context.ensureConnected();
    check(!(await context.ui.isLogOpen()), 'the log panel stays closed after a restart');
  },
};
