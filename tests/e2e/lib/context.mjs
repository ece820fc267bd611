// What every scenario is handed: the running app (relaunched after a failure), the database,
// the sample server's settings, and the few steps several scenarios start from.

import { Ui } from './ui.mjs';
import { elementId } from './webdriver.mjs';

export const SAMPLE_SERVER = 'Sample shop';

export class Context {
  constructor({ harness, pg, artifactsDir, root }) {
    this.harness = harness;
    this.pg = pg;
    this.artifactsDir = artifactsDir;
    this.root = root;
    this.page = undefined;
    this.ui = undefined;
  }

  /** The sample server as typed into the server dialog. */
  serverSettings(overrides = {}) {
    return this.pg.dialogSettings({ name: SAMPLE_SERVER, ...overrides });
  }

  async launch(extraArgs = []) {
    this.page = await this.harness.launch(extraArgs);
    this.ui = new Ui(this.page);
  }

  /** Makes sure the app is running before a scenario starts. */
  async ready() {
    if (!this.harness.session || !this.harness.isAppAlive()) {
      await this.harness.quitApp();
      await this.launch();
    }
  }

  /** After a failed scenario: end the app so the next scenario starts from a fresh window. */
  async recover() {
    await this.harness.quitApp();
    this.page = undefined;
    this.ui = undefined;
  }

  async screenshot(name) {
    if (this.page && this.harness.session) await this.page.screenshot(name);
  }

  /** The persisted server records of the page's local storage. */
  async storedServers() {
    const text = await this.page.session.execute("return localStorage.getItem('vantora-connections');");
    return text ? (JSON.parse(text).state?.servers ?? []) : [];
  }

  async serverId(name = SAMPLE_SERVER) {
    const server = (await this.storedServers()).find((record) => record.name === name);
    if (!server) throw new Error(`no stored server named "${name}"`);
    return server.id;
  }

  /**
   * Connects the sample server through the server dialog unless it is connected already. Another
   * `name` stands for the same database registered once more under that name (added when new).
   */
  async ensureConnected(name = SAMPLE_SERVER) {
    const { ui, page } = this;
    const status = await ui.serverStatus(name);
    if (status === 'connected') return;
    const settings = this.serverSettings({ name });
    if (status === undefined) {
      await page.click({ css: 'aside button[aria-label="Add Server"]' });
      await ui.fillServerForm(settings);
    } else {
      await ui.contextMenu([name], 'Connect');
      // A server whose password is in the keyring connects without the dialog.
      const next = await page.waitUntil(async () => {
        if ((await ui.serverStatus(name)) === 'connected') return 'connected';
        return (await page.exists({ role: 'dialog' })) && 'dialog';
      }, 'the dialog or the connection');
      if (next === 'connected') return;
      await ui.fillServerForm({ password: settings.password });
    }
    await ui.dialogButton('Connect');
    await ui.waitForServerStatus(name, 'connected');
    await page.waitForNone({ role: 'dialog' });
  }

  /** Opens a new saved query of the sample server in a tab and waits for its editor. */
  async newQueryTab() {
    await this.makeRoomForQuery();
    const before = new Set((await this.page.findAll({ role: 'tab' })).map(elementId));
    await this.ui.contextMenu([SAMPLE_SERVER], 'New Query');
    await this.page.waitUntil(
      async () => (await this.page.findAll({ role: 'tab' })).some((tab) => !before.has(elementId(tab))),
      'a new tab',
    );
    await this.ui.focusEditor();
  }

  /**
   * Saved queries outlive the scenario that made them, and a server holds only so many: when the
   * sample server has no room for another, its saved queries' tabs are closed and the queries
   * deleted through the tree, as a user deletes them (a deleted query's open tab would stay).
   */
  async makeRoomForQuery() {
    const { ui, page } = this;
    const category = [SAMPLE_SERVER, 'Query Editor'];
    await ui.expandPath([SAMPLE_SERVER]);
    await ui.waitForTreeRow(category);
    const { label } = await ui.treeLabels(category);
    const [, count, max] = /\((\d+)\/(\d+)\)/.exec(label ?? '') ?? [];
    if (count === undefined || Number(count) < Number(max)) return;
    await ui.expandPath(category);
    await ui.closeTabs((await ui.treeLabels(category)).children);
    for (let left = Number(count); left > 0; left -= 1) {
      const [oldest] = (await ui.treeLabels(category)).children;
      if (!oldest) break;
      await ui.contextMenu([...category, oldest], 'Delete');
      await ui.dialogButton('Delete');
      await page.waitForNone({ role: 'dialog' });
    }
  }
}
