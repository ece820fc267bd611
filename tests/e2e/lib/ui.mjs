// Steps a user takes in this app, written once for every scenario: the server dialog, the
// explorer tree, tabs, the activity log panel and the SQL editor.

import { Keys } from './webdriver.mjs';

export class AssertionError extends Error {}

export function check(condition, message) {
  if (!condition) throw new AssertionError(message);
}

// In the page: the tree row of the node labelled `names[last]`, reached through the rows
// labelled by the names before it (each a parent expanded beforehand).
const TREE_ROW = String.raw`
const labelOf = (row) => row.querySelector('span[title]')?.getAttribute('title');
// A label matches its name exactly or followed by a count, an argument list or a type.
const labelMatches = (label, name) =>
  label === name || (label || '').startsWith(name + ' (') || (label || '').startsWith(name + '(') || (label || '').startsWith(name + ':');
const rowsIn = (container) => [...container.children].filter((el) => el.getAttribute('role') === 'treeitem');
const findRow = (names) => {
  let container = document.querySelector('[role="tree"]');
  let row = null;
  for (const name of names) {
    if (!container) return null;
    row = rowsIn(container).find((candidate) => labelMatches(labelOf(candidate), name)) ?? null;
    if (!row) return null;
    const next = row.nextElementSibling;
    container = next && next.getAttribute('role') === 'group' ? next : null;
  }
  return row;
};
`;

export class Ui {
  /** @param {import('./page.mjs').Page} page */
  constructor(page) {
    this.page = page;
  }

  // ---- explorer tree ------------------------------------------------------------------

  treeRow(names) {
    return this.page.session.execute(`${TREE_ROW}\nreturn findRow(arguments[0]);`, [names]);
  }

  /** The label of the row at `names`, and those of its children shown beneath it. */
  treeLabels(names) {
    return this.page.session.execute(
      `${TREE_ROW}
       const row = findRow(arguments[0]);
       if (!row) return null;
       const next = row.nextElementSibling;
       const group = next && next.getAttribute('role') === 'group' ? next : null;
       return { label: labelOf(row), children: group ? rowsIn(group).map(labelOf) : [] };`,
      [names],
    );
  }

  waitForTreeRow(names, timeoutMs) {
    return this.page.waitUntil(() => this.treeRow(names), `tree row ${names.join(' › ')}`, timeoutMs);
  }

  /** Expands every node along the path (loading children as the user's click does). */
  async expandPath(names) {
    for (let depth = 1; depth <= names.length; depth += 1) {
      const path = names.slice(0, depth);
      const row = await this.waitForTreeRow(path);
      if ((await this.page.attribute(row, 'aria-expanded')) !== 'true') await this.page.session.click(row);
      await this.page.waitUntil(
        async () => (await this.page.attribute(await this.treeRow(path), 'aria-expanded')) === 'true',
        `${path.join(' › ')} to expand`,
      );
    }
  }

  async openFromTree(names) {
    const row = await this.waitForTreeRow(names);
    await this.page.pointer(row, 2, 0);
  }

  /**
   * Opens a row's context menu with a real right click and picks `item`. (WebKitWebDriver ends a
   * right click with a primary-button mouseup, so the page also sees a click on the row: a
   * server row toggles its expansion. Later steps expand what they need themselves.)
   */
  async contextMenu(names, item) {
    const row = await this.waitForTreeRow(names);
    await this.page.pointer(row, 1, 2);
    await this.page.click({ role: 'menuitem', text: item, exact: true });
  }

  async serverStatus(serverName) {
    const row = await this.treeRow([serverName]);
    if (!row) return undefined;
    return this.page.session.execute(
      "return arguments[0].querySelector('[data-status]')?.getAttribute('data-status');",
      [row],
    );
  }

  waitForServerStatus(serverName, status, timeoutMs = 30_000) {
    return this.page.waitUntil(
      async () => (await this.serverStatus(serverName)) === status,
      `server "${serverName}" to be ${status}`,
      timeoutMs,
    );
  }

  // ---- server dialog ------------------------------------------------------------------

  dialog() {
    return this.page.waitFor({ role: 'dialog' });
  }

  async fillServerForm({ name, host, port, username, password, database }) {
    const within = await this.dialog();
    const fields = [
      ['Connection Name', name],
      ['Host', host],
      ['Port', port],
      ['Username', username],
      ['Password', password],
      ['Default database', database],
    ];
    for (const [label, value] of fields) {
      if (value !== undefined) await this.page.fill({ label, exact: true, within }, value);
    }
  }

  async dialogButton(text) {
    const within = await this.dialog();
    await this.page.click({ role: 'button', text, exact: true, within });
  }

  // ---- tabs and views -----------------------------------------------------------------

  /** The shown tab whose title is `title` (exactly, where one is; else the first that holds it). */
  tab(title) {
    return this.page.waitUntil(
      () =>
        this.page.session.execute(
          `const shown = [...document.querySelectorAll('[role="tab"]')].filter((tab) => tab.getClientRects().length > 0);
           const text = (tab) => (tab.textContent ?? '').trim();
           return shown.find((tab) => text(tab) === arguments[0]) ?? shown.find((tab) => text(tab).includes(arguments[0])) ?? null;`,
          [title],
        ),
      `tab "${title}"`,
    );
  }

  async activateTab(title) {
    await this.page.session.click(await this.tab(title));
    await this.page.waitUntil(
      async () => (await this.page.attribute(await this.tab(title), 'aria-selected')) === 'true',
      `tab "${title}" to be active`,
    );
  }

  /**
   * Closes the tabs titled `titles` (an edited tab's dot after the title aside) with their own
   * Close buttons. What an edited tab (or one inside a transaction) asks is answered yes by the
   * page itself meanwhile: a question the driver meets unannounced it dismisses.
   */
  async closeTabs(titles) {
    const { page } = this;
    const count = (title) =>
      page.session.execute(
        `return [...document.querySelectorAll('[role="tab"]')].filter((tab) => (tab.textContent ?? '').replace('●', '').trim() === arguments[0]).length;`,
        [title],
      );
    await page.session.execute('window.__confirmAsked = window.confirm; window.confirm = () => true;');
    try {
      for (const title of titles) {
        const before = await count(title);
        if (before === 0) continue;
        await page.click({ role: 'button', text: 'Close tab', exact: true, within: await this.tab(title) });
        await page.waitUntil(async () => (await count(title)) < before, `tab "${title}" to close`);
      }
    } finally {
      await page.session.execute('window.confirm = window.__confirmAsked;');
    }
  }

  // ---- activity log panel -------------------------------------------------------------

  logHeader() {
    return this.page.waitFor({ css: 'button.activity-log-panel__header' });
  }

  async isLogOpen() {
    return (await this.page.attribute(await this.logHeader(), 'aria-expanded')) === 'true';
  }

  async openLog() {
    if (!(await this.isLogOpen())) await this.page.session.click(await this.logHeader());
    await this.page.waitFor({ css: '.activity-log-panel__content' });
  }

  /** Log entries as { level, message, category } in the order shown (oldest first). */
  logEntries() {
    return this.page.session.execute(`
      return [...document.querySelectorAll('.activity-log-entry')].map((row) => ({
        level: ['debug', 'info', 'warning', 'error'].find((l) => row.classList.contains('activity-log-entry--' + l)),
        message: row.querySelector('.activity-log-entry__message')?.textContent ?? '',
        category: row.querySelector('.activity-log-entry__category')?.textContent ?? '',
      }));`);
  }

  /**
   * Waits for a log entry of `level` whose message contains `text`. Entries are rendered only
   * while the panel is open, and the app remembers the panel closed across restarts: it is
   * opened first.
   */
  async waitForLogEntry(level, text, timeoutMs) {
    await this.openLog();
    return this.page.waitUntil(
      async () => (await this.logEntries()).find((entry) => entry.level === level && entry.message.includes(text)),
      `a ${level} log entry containing "${text}"`,
      timeoutMs,
    );
  }

  // ---- SQL editor ---------------------------------------------------------------------

  /** The editor's text as its rendered lines show it. */
  editorText() {
    return this.page.session.execute(`
      const lines = [...document.querySelectorAll('[data-testid="sql-editor"] .view-line')]
        .map((line) => ({ top: parseFloat(line.style.top) || 0, text: line.textContent.replace(/\\u00a0/g, ' ') }))
        .sort((a, b) => a.top - b.top);
      return lines.map((line) => line.text).join('\\n');`);
  }

  /** Clicks into the editor's text once Monaco has mounted and laid it out. */
  async focusEditor() {
    await this.page.waitUntil(
      async () => {
        const lines = await this.page.find({ css: '[data-testid="sql-editor"] .view-lines' });
        if (!lines) return false;
        await this.page.session.click(lines);
        return this.page.session.execute(
          "return document.activeElement?.closest('[data-testid=\"sql-editor\"] .monaco-editor') != null;",
        );
      },
      'the SQL editor to take the focus',
      30_000,
    );
  }

  /** Replaces the editor's text by typing, the way a user does (select all, then type). */
  async typeInEditor(text, { replace = true } = {}) {
    await this.focusEditor();
    if (replace) {
      await this.page.chord(Keys.CONTROL, 'a');
      await this.page.typeKeys(Keys.BACKSPACE);
    }
    await this.page.typeKeys(text);
    if (replace) {
      await this.page.waitUntil(async () => (await this.editorText()) === text, `the editor to hold "${text}"`);
    }
  }

  async closeSuggestions() {
    if (await this.page.exists({ css: '.suggest-widget.visible' })) await this.page.typeKeys(Keys.ESCAPE);
  }

  async runWithShortcut() {
    await this.closeSuggestions();
    await this.page.chord(Keys.CONTROL, 'Enter');
  }

  async waitForErrorBar(text, timeoutMs) {
    return this.page.waitFor({ css: '[data-testid="sql-editor"] ~ [role="alert"]', text }, timeoutMs);
  }
}
