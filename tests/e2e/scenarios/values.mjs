// Values as stored: the table view shows real dates, arrays and numerics; a result keeps an
// int8 past 2^53 exact; a 200 MB value is cut with a notice and the window still answers.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

const SHOP = [SAMPLE_SERVER, 'Schemas', 'shop'];

/** The text of every cell of the visible table, row by row. */
function visibleCells(page) {
  return page.session.execute(
    "return [...document.querySelectorAll('main tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));",
  );
}

export default {
  id: 'values',
  title: 'values: dates and numerics in the table view, exact big integers, a huge value cut',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;

    // customers row 1: joined_on is 2026-01-02 and tags {t1}; only email of every tenth row is NULL.
    await ui.expandPath([...SHOP, 'Tables']);
    await ui.openFromTree([...SHOP, 'Tables', 'customers']);
    await ui.tab('customers');
    await page.waitForMainText('Page 1 of 3');
    await page.waitFor({ css: 'td', text: '2026-01-02', exact: true });
    await page.waitFor({ css: 'td', text: '{t1}', exact: true });
    const rows = await visibleCells(page);
    const nulls = rows.flat().filter((text) => text === '(NULL)').length;
    const expectedNulls = rows.filter((cells) => /^Customer \d*0$/.test(cells[1])).length;
    check(nulls === expectedNulls, `${nulls} "(NULL)" cells shown, the rows hold ${expectedNulls} NULLs`);

    // orders row 1: total numeric(10,2) 1.75, placed_at a real timestamp.
    await ui.openFromTree([...SHOP, 'Tables', 'orders']);
    await ui.tab('orders');
    await page.waitForMainText('40 rows');
    const total = await page.waitFor({ css: 'td', text: '1.75', exact: true });
    const align = await page.session.execute('return getComputedStyle(arguments[0]).textAlign;', [total]);
    check(align === 'right', `a numeric cell is aligned ${align}`);
    check(!(await page.exists({ css: 'td', text: '(NULL)', exact: true })), 'no "(NULL)" in a table without NULLs');
    await page.screenshot('values-table');

    await context.newQueryTab();
    await ui.typeInEditor('SELECT 9007199254740993::int8 AS big');
    await ui.runWithShortcut();
    await page.waitFor({ css: 'td', text: '9007199254740993', exact: true }, 30_000);

    await ui.typeInEditor("SELECT repeat('x', 200000000) AS huge");
    await ui.runWithShortcut();
    await page.waitFor({ css: 'td', text: 'value truncated' }, 120_000);
    await page.screenshot('values-huge-cell');

    await ui.typeInEditor('SELECT 41 + 1 AS answer');
    await ui.runWithShortcut();
    await page.waitFor({ css: 'td', text: '42', exact: true }, 30_000);
  },
};
