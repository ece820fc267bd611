// The table grid: sort by a header both ways, filter to one row, edit a cell (saved, and
// refused by a constraint), copy two rows to the clipboard.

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

/** What a paste into a fresh text area gives: the system clipboard's text. */
async function pastedText(page) {
  const area = await page.run(
    `const area = document.createElement('textarea');
     area.id = 'e2e-paste'; document.body.appendChild(area); area.focus(); return area;`,
  );
  await page.chord(Keys.CONTROL, 'v');
  const text = await page.inputValue(area);
  await page.run(`document.getElementById('e2e-paste').remove();`);
  return text;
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

    // Edit the e-mail address: saved, as the server shows.
    await page.pointer(await page.waitFor({ css: 'td', text: 'customer42@example.org', exact: true }), 2, 0);
    await page.fill({ css: 'input[aria-label="Cell value"]' }, 'changed@example.org');
    await page.chord('Enter');
    await page.waitFor({ css: 'td', text: 'changed@example.org', exact: true });
    const saved = await pg.psql('SELECT email FROM shop.customers WHERE id = 42');
    check(saved === 'changed@example.org', `the server holds "${saved}" after the edit`);

    // A duplicate address breaks the unique constraint: the value stays.
    await page.pointer(await page.waitFor({ css: 'td', text: 'changed@example.org', exact: true }), 2, 0);
    await page.fill({ css: 'input[aria-label="Cell value"]' }, 'customer41@example.org');
    await page.chord('Enter');
    await page.waitFor({ css: '[role="alert"]', text: 'duplicate key' });
    await page.chord('Escape');
    const kept = await pg.psql('SELECT email FROM shop.customers WHERE id = 42');
    check(kept === 'changed@example.org', `a refused edit left "${kept}"`);
    await page.screenshot('08-grid-refused-edit');

    // Copy two rows: clear the filter, select from the first cell of row 1 to the last of row 2.
    await page.fill({ css: 'input[aria-label="Filter name"]' }, '');
    await page.chord('Enter');
    await page.waitForMainText('Page 1 of 3');
    await page.waitFor({ css: 'td', text: 'Customer 2', exact: true });
    const cells = await page.run(`return [...document.querySelectorAll('main [role="grid"] tbody tr')].slice(0, 2)
      .map((tr) => [...tr.children]).map((tds) => [tds[0], tds[tds.length - 1]]);`);
    await page.session.click(cells[0][0]);
    await page.session.performActions([
      { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: Keys.SHIFT }] },
    ]);
    await page.session.click(cells[1][1]);
    await page.session.releaseActions();
    await page.pointer(cells[1][1], 1, 2);
    await page.click({ role: 'menuitem', text: 'Copy', exact: true });
    const text = await pastedText(page);
    const lines = text.split(/\r?\n/);
    check(lines.length === 2, `two lines were copied: ${JSON.stringify(text)}`);
    check(lines[0].startsWith('1\tCustomer 1\t'), `the first copied row reads ${JSON.stringify(lines[0])}`);
    check(lines[1].split('\t').length === 6, 'each copied row has six tab-separated fields');

    await pg.psql("UPDATE shop.customers SET email = 'customer42@example.org' WHERE id = 42");
  },
};
