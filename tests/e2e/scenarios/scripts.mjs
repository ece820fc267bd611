// A text of several statements: Ctrl+Shift+Enter runs the whole text and shows every statement's
// outcome; Ctrl+Enter with the cursor inside the second statement runs only that one; a failing
// statement of a script is shown with its place in the text.

import { check } from '../lib/ui.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { historyCards, openHistory } from './query.mjs';

const SCRIPT = 'SELECT 1 AS first_col; SELECT 2 AS second_col; SELECT 3 AS third_col';

function statementTabs(page) {
  return page.session.execute(`
    return [...document.querySelectorAll('[data-testid="script-results"] [role="tab"]')].map((tab) => tab.textContent);`);
}

export default {
  id: 'scripts',
  title: 'scripts: every statement of a text, the statement at the cursor',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;
    await context.newQueryTab();
    await ui.typeInEditor(SCRIPT);
    await ui.closeSuggestions();

    // The whole text: three outcomes, in order, the last one shown.
    await page.chord(Keys.CONTROL, Keys.SHIFT, 'Enter');
    const tabs = await page.waitUntil(async () => {
      const found = await statementTabs(page);
      return found.length === 3 && found;
    }, 'three statement tabs', 30_000);
    check(tabs.join('|') === '1 SELECT 1|2 SELECT 1|3 SELECT 1', `the statements in order (${tabs.join('|')})`);
    await page.waitFor({ css: 'th', text: 'third_col' });
    await page.waitForMainText('Each statement was committed as it ran');
    await page.click({ role: 'tab', text: '2 SELECT 1', exact: true });
    await page.waitFor({ css: 'th', text: 'second_col' });
    await page.screenshot('scripts-three-results');

    // The cursor inside the second statement: only it runs.
    await ui.focusEditor();
    await page.typeKeys(Keys.HOME);
    for (let i = 0; i < SCRIPT.indexOf('2 AS second_col'); i += 1) await page.typeKeys(Keys.ARROW_RIGHT);
    await ui.runWithShortcut();
    await page.waitUntil(async () => (await statementTabs(page)).length === 0, 'the single result in place of the list', 30_000);
    await page.waitFor({ css: 'th', text: 'second_col' });
    check(!(await page.exists({ css: 'th', text: 'third_col' })), 'the third statement did not run');
    await page.screenshot('scripts-statement-at-cursor');
    const cards = await openHistory(page);
    check(cards[0].sql === 'SELECT 2 AS second_col', `the history records the statement that ran ("${cards[0].sql}")`);
    check(cards[1].sql === SCRIPT, 'and before it the whole text');
    await page.click({ role: 'button', text: 'Close', exact: true });

    // A failing second statement: the first stays done, the failure is shown with its line and column.
    await ui.typeInEditor('SELECT 1 AS ok_col;');
    await ui.closeSuggestions();
    await page.typeKeys(`${Keys.END}${Keys.ENTER}SELECT nosuch_col`);
    await ui.closeSuggestions();
    await page.chord(Keys.CONTROL, Keys.SHIFT, 'Enter');
    await page.waitFor({ css: '[data-testid="script-results"] [role="alert"]', text: 'at line 2, column 8' }, 30_000);
    await ui.waitForErrorBar('Statement 2: ');
    check(await page.exists({ css: '.monaco-editor .squiggly-error' }), 'the failure is marked in the editor');
    await page.screenshot('scripts-failure');
  },
};
