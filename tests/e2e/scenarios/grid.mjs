// The table grid: sort by a header both ways, filter to one row, edit a cell from the keyboard
// (saved) and after a double click (refused by a constraint), copy two rows to the clipboard
// with Ctrl+C and from the context menu.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';
import { Keys } from '../lib/webdriver.mjs';

const CUSTOMERS = [SAMPLE_SERVER, 'Schemas', 'shop', 'Tables', 'customers'];

/** The texts of the grid's body cells of one column (0-based), top to bottom. */
function columnTexts(page, column) {
  return page.run(
    `return [...document.querySelectorAll('main [role="grid"] tbody tr')]
       .map((tr) => tr.children[arguments[0]]?.textContent ?? '');`,
    [column],
  );
}

async function firstNames(page, expected) {
  await page.waitUntil(async () => {
    const names = await columnTexts(page, 1);
    return expected.every((name, i) => names[i] === name);
  }, `the name column to start with ${expected.join(', ')}`);
}

export default {
  id: 'grid',
  title: 'grid: sort, filter, edit in place, copy',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;

    await ui.expandPath(CUSTOMERS.slice(0, -1));
    await ui.openFromTree(CUSTOMERS);
    await ui.tab('customers');
    await page.waitForMainText('Page 1 of 3');

    // Sort by name: text order ascending, then descending.
    const nameHeader = { css: 'main th', text: 'name' };
    await page.click(nameHeader);
    await firstNames(page, ['Customer 1', 'Customer 10', 'Customer 100']);
    await page.click(nameHeader);
    await firstNames(page, ['Customer 99', 'Customer 98', 'Customer 97']);
    await page.screenshot('07-grid-sorted');
    await page.click(nameHeader);
    await page.waitFor({ css: 'main th[aria-sort="none"]', text: 'name' });

    // Filter to one row.
    await page.fill({ css: 'input[aria-label="Filter name"]' }, 'Customer 42');
    await page.chord('Enter');
    await page.waitFor({ scope: 'main', text: '1 rows', exact: true });
    await page.waitFor({ css: 'td', text: 'customer42@example.org', exact: true });

    // Edit the e-mail address, as from the keyboard: a click selects the cell (while the filter
    // field still has the keyboard), Enter edits it, Enter saves; the server holds the value.
    await page.session.click(await page.waitFor({ css: 'td', text: 'customer42@example.org', exact: true }));
    await page.chord('Enter');
    await page.fill({ css: 'input[aria-label="Cell value"]' }, 'changed@example.org');
    await page.chord('Enter');
    await page.waitFor({ css: 'td', text: 'changed@example.org', exact: true });
    const saved = await pg.psql('SELECT email FROM shop.customers WHERE id = 42');
    check(saved === 'changed@example.org', `the server holds "${saved}" after the edit`);

    // A duplicate address (edited after a double click) breaks the unique constraint: the
    // server and the grid keep the value.
    await page.pointer(await page.waitFor({ css: 'td', text: 'changed@example.org', exact: true }), 2, 0);
    await page.fill({ css: 'input[aria-label="Cell value"]' }, 'customer41@example.org');
    await page.chord('Enter');
    await page.waitFor({ css: '[role="alert"]', text: 'duplicate key' });
    await page.screenshot('08-grid-refused-edit');
    await page.chord('Escape');
    await page.waitFor({ css: 'td', text: 'changed@example.org', exact: true });
    const kept = await pg.psql('SELECT email FROM shop.customers WHERE id = 42');
    check(kept === 'changed@example.org', `a refused edit left "${kept}"`);

    // Copy two rows: clear the filter, select from the first cell of row 1 to the last of row 2.
    await page.fill({ css: 'input[aria-label="Filter name"]' }, '');
    await page.chord('Enter');
    await page.waitForMainText('Page 1 of 3');
    await page.waitFor({ css: 'td', text: 'Customer 2', exact: true });
    const cells = await page.run(`return [...document.querySelectorAll('main [role="grid"] tbody tr')].slice(0, 2)
      .map((tr) => [...tr.children]).map((tds) => [tds[0], tds[tds.length - 1]]);`);
    await page.session.click(cells[0][0]);
    await page.clickHolding(Keys.SHIFT, cells[1][1]);
    await page.chord(Keys.CONTROL, 'c');
    const tsv = (await page.pastedText()).split(/\r?\n/);
    check(tsv.length === 2, `Ctrl+C copied two lines: ${JSON.stringify(tsv)}`);
    check(tsv[0].startsWith('1\tCustomer 1\tcustomer1@example.org\t'), `the first copied row reads ${JSON.stringify(tsv[0])}`);
    check(tsv[1].startsWith('2\tCustomer 2\t'), `the second copied row reads ${JSON.stringify(tsv[1])}`);
    check(tsv.every((line) => line.split('\t').length === 6), 'each copied row has six tab-separated fields');

    // The same rows from the context menu, as CSV with a header row.
    await page.pointer(cells[1][1], 1, 2);
    await page.click({ role: 'menuitem', text: 'Copy rows as CSV', exact: true });
    const csv = (await page.pastedText()).split(/\r?\n/);
    check(csv.length === 3, `Copy rows as CSV gave a header and two rows: ${JSON.stringify(csv)}`);
    check(csv[0] === 'id,name,email,tags,profile,joined_on', `the CSV header reads ${JSON.stringify(csv[0])}`);
    check(csv[1].startsWith('1,Customer 1,customer1@example.org,'), `the first CSV row reads ${JSON.stringify(csv[1])}`);
    await page.screenshot('09-grid-copied');

    await pg.psql("UPDATE shop.customers SET email = 'customer42@example.org' WHERE id = 42");
  },
};
