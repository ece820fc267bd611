// Explain Analyze of a join draws the plan with its nodes and the summary line; running a
// selected part of a two-statement text runs only that part.

import { check } from '../lib/ui.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { historyCards, openHistory } from './query.mjs';

const JOIN = 'SELECT * FROM shop.orders o JOIN shop.customers c USING (id)';

export default {
  id: 'plan',
  title: 'plan: Explain Analyze of a join, node details, text plan; run the selection',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;
    await context.newQueryTab();
    await page.waitForMainText('Schema cached', 60_000);

    // Typed in parts: every key asks for completions, and one long request can time out.
    await ui.typeInEditor(JOIN.slice(0, 26));
    await page.typeKeys(JOIN.slice(26, 48));
    await page.typeKeys(JOIN.slice(48));
    await page.waitUntil(async () => (await ui.editorText()) === JOIN, 'the join in the editor');
    await ui.closeSuggestions();
    await page.click({ role: 'button', text: 'Explain Analyze', exact: true });
    await page.waitFor({ css: '[data-testid="plan-graph"]' }, 30_000);
    const summary = await page.textOf(await page.waitFor({ css: '[data-testid="plan-summary"]' }));
    check(/^.+: \d+ % of [\d.]+ m?s$/.test(summary), `the summary line reads "${summary}"`);
    const titles = await page.session.execute(
      `return [...document.querySelectorAll('[data-testid="plan-graph"] [data-node-id]')].map((node) => node.getAttribute('aria-label'));`,
    );
    check(titles.some((title) => title.includes('on customers c')), `a node scans customers (${titles.join(', ')})`);
    check(titles.some((title) => title.includes('on orders o')), 'a node reads orders');
    check(titles.some((title) => /Join|Nested Loop/.test(title)), 'a join node is drawn');
    await page.screenshot('plan-explain-analyze');

    // A node's fields, then the text plan.
    // The driver cannot click SVG groups: the click is dispatched on the node's box.
    const root = await page.waitFor({ css: '[data-testid="plan-graph"] [data-node-id="0"]' });
    await page.session.execute("arguments[0].dispatchEvent(new MouseEvent('click', { bubbles: true }));", [root]);
    await page.waitFor({ css: '[data-testid="plan-node-details"]', text: 'Node Type' });
    await page.click({ text: 'Text', exact: true, css: 'main label' });
    await page.waitFor({ css: '[data-testid="plan-text"]', text: 'Execution Time' });
    await ui.openLog();
    await ui.waitForLogEntry('info', 'Explain Analyze completed');

    // Two statements; the second line selected and run alone.
    await ui.typeInEditor('SELECT 1 AS first_part;');
    await ui.closeSuggestions();
    await page.typeKeys(`${Keys.END}${Keys.ENTER}SELECT 2 AS second_part`);
    await ui.closeSuggestions();
    await page.chord(Keys.SHIFT, Keys.HOME);
    await ui.runWithShortcut();
    await page.waitFor({ css: 'th', text: 'second_part' }, 30_000);
    check(!(await page.exists({ css: 'th', text: 'first_part' })), 'the first statement did not run');
    await page.screenshot('plan-run-selection');
    const cards = await openHistory(page);
    check(cards[0].sql === 'SELECT 2 AS second_part', `the history records the selection ("${cards[0].sql}")`);
    const explained = (await historyCards(page)).find((card) => card.sql === JOIN);
    check(explained?.text.includes('Explain Analyze'), 'the Explain Analyze run is in the history with its kind');
    await page.click({ role: 'button', text: 'Close', exact: true, css: 'main button' });
  },
};
