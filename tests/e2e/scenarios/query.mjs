// The query editor: typing with completion, formatting, running, a result cut at 1,000 rows,
// the history and a rerun from it, and a long query cancelled from the Cancel button.

import { check } from '../lib/ui.mjs';

const LONG_QUERY = 'SELECT pg_sleep(30)';

/** The history cards, newest first, as { sql, status, error }. */
function historyCards(page) {
  return page.session.execute(`
    const cards = [...document.querySelectorAll('main [title]')].filter((el) => el.querySelector('[aria-label="Remove from history"]'));
    return cards.map((card) => ({
      element: card,
      sql: card.getAttribute('title'),
      status: card.querySelector('[aria-label="success"], [aria-label="error"], [aria-label="cancelled"]')?.getAttribute('aria-label') ?? null,
      text: card.textContent,
    }));`);
}

async function openHistory(page) {
  await page.click({ role: 'button', text: 'History', exact: true });
  await page.waitForMainText('Query History');
  return page.waitUntil(async () => {
    const cards = await historyCards(page);
    return cards.length > 0 && cards;
  }, 'history cards');
}

export { historyCards, openHistory };

export default {
  id: 'query',
  title: 'query: completion, format, run, history, rerun, cancel',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    await context.newQueryTab();
    await page.waitUntil(async () => (await ui.editorText()).includes('SELECT * FROM pg_tables LIMIT 100;'), 'the default query text');
    // Completion needs the schema snapshot, which a first editor on this database fetches.
    await page.waitForMainText('Schema cached', 60_000);

    // Completion: the table list after FROM, filtered by what is typed, inserted schema-qualified.
    await ui.typeInEditor('SELECT * FROM custo');
    const suggestion = await page.waitFor({ css: '.suggest-widget .monaco-list-row', text: 'customers' });
    check(await page.exists({ css: '.suggest-widget .monaco-list-row', text: 'shop.customers' }), 'the suggestion names its schema');
    await page.session.click(suggestion);
    await page.waitUntil(async () => (await ui.editorText()) === 'SELECT * FROM shop.customers', 'the completed table name');

    await page.click({ role: 'button', text: 'Format', exact: true });
    await page.waitUntil(async () => (await ui.editorText()) === 'SELECT\n  *\nFROM\n  shop.customers', 'the formatted text');

    await page.click({ role: 'button', text: 'Run', exact: true });
    await page.waitForMainText('250 rows', 30_000);
    await page.waitFor({ css: 'td', text: 'Customer 1', exact: true });

    // A result larger than the row limit: it streams, every row a scroll away.
    await ui.typeInEditor('SELECT generate_series(1,1500)');
    await ui.runWithShortcut();
    await page.waitForMainText('all rows received', 30_000);
    await page.waitFor({ css: '[data-testid="rows-received"]', text: '1,500 rows', exact: true });
    await ui.openLog();
    await ui.waitForLogEntry('info', 'Query completed: 1000 row(s) returned');

    // History, newest first; picking an entry puts it into the editor, Run runs it again.
    const cards = await openHistory(page);
    check(cards[0].sql === 'SELECT generate_series(1,1500)', `newest history entry is "${cards[0].sql}"`);
    check(cards[0].status === 'success' && cards[0].text.includes('1000 rows'), 'the entry shows success and 1000 rows');
    const earlier = cards.find((card) => card.sql.includes('shop.customers'));
    check(earlier !== undefined, 'the first run is in the history');
    await page.session.click(earlier.element);
    await page.waitForNone({ css: '[aria-label="Remove from history"]' });
    await page.waitUntil(async () => (await ui.editorText()) === earlier.sql, 'the history entry in the editor');
    await page.click({ role: 'button', text: 'Run', exact: true });
    await page.waitForMainText('250 rows', 30_000);

    // A long query cancelled while it runs on the server.
    await ui.typeInEditor(LONG_QUERY);
    await page.click({ role: 'button', text: 'Run', exact: true });
    const cancel = await page.waitFor({ role: 'button', text: 'Cancel', exact: true, css: 'main button' });
    await page.waitUntil(
      async () => (await pg.psql(`SELECT count(*) FROM pg_stat_activity WHERE query = '${LONG_QUERY}' AND state = 'active'`)) === '1',
      'the long query to run on the server',
    );
    await page.session.click(cancel);
    await ui.waitForErrorBar('Query cancelled');
    await ui.waitForLogEntry('warning', 'Query cancelled by user');
    await page.waitUntil(
      async () => (await pg.psql(`SELECT count(*) FROM pg_stat_activity WHERE query = '${LONG_QUERY}' AND state = 'active'`)) === '0',
      'the server to stop the cancelled query',
    );
    const afterCancel = await openHistory(page);
    check(afterCancel[0].sql === LONG_QUERY && afterCancel[0].status === 'cancelled', 'the history records the cancellation');
    await page.click({ role: 'button', text: 'Close', exact: true, css: 'main button' });
  },
};
