// A table tab keeps its view: sorted, filtered with a typed operation and a WHERE condition, and
// on its second page, it shows the same after another tab was shown in between.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';
import { Keys } from '../lib/webdriver.mjs';

const SHOP = [SAMPLE_SERVER, 'Schemas', 'shop', 'Tables'];

/** The texts of the grid's body cells of one column (0-based), top to bottom. */
function columnTexts(page, column) {
  return page.run(
    `return [...document.querySelectorAll('main [role="grid"] tbody tr')].map((tr) => tr.children[arguments[0]]?.textContent ?? '');`,
    [column],
  );
}

async function waitForFirstNames(page, expected) {
  await page.waitUntil(async () => {
    const names = await columnTexts(page, 1);
    return expected.every((name, i) => names[i] === name);
  }, `the name column to start with ${expected.join(', ')}`);
}

/** The page's rows have arrived (the page number changes when its load starts). */
function pageLoaded(page) {
  return page.waitUntil(
    () => page.run(`return !document.querySelector('main').textContent.includes('Loading…');`),
    'the page to load',
  );
}

export default {
  id: 'table-state',
  title: 'table state: sort, typed filter, WHERE condition and page survive a tab switch',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;
    // A customers tab left open by an earlier scenario would show the view it was left with.
    const open = await page.run(
      `return [...document.querySelectorAll('[role="tab"]')].some((tab) => (tab.textContent ?? '').trim() === 'customers');`,
    );
    if (open) await page.click({ role: 'button', text: 'Close tab', exact: true, within: await ui.tab('customers') });
    await ui.expandPath(SHOP);
    await ui.openFromTree([...SHOP, 'customers']);
    await ui.tab('customers');
    await page.waitForMainText('Page 1 of 3');

    // Sorted by name, descending.
    const nameHeader = { css: 'main th', text: 'name' };
    await page.click(nameHeader);
    await page.click(nameHeader);
    await waitForFirstNames(page, ['Customer 99', 'Customer 98', 'Customer 97']);
    await page.screenshot('table-state-sorted');

    // Away to another table and back: still sorted descending.
    await ui.openFromTree([...SHOP, 'orders']);
    await ui.activateTab('orders');
    await page.waitForMainText('shop.orders');
    await ui.activateTab('customers');
    await page.waitFor({ css: 'main th[aria-sort="descending"]', text: 'name' });
    await waitForFirstNames(page, ['Customer 99', 'Customer 98', 'Customer 97']);

    // A typed filter (id ≤ 150), a WHERE condition of the user's own, and the second page.
    await page.run(
      `const select = document.querySelector('select[aria-label="Filter operation for id"]');
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(select, 'lessOrEqual'); select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await page.fill({ label: 'Filter id', exact: true }, '150');
    await page.typeKeys(Keys.ENTER);
    await page.fill({ label: 'WHERE condition', exact: true }, "email IS NOT NULL OR name <> ')'");
    await page.typeKeys(Keys.ENTER);
    await page.waitForMainText('Page 1 of 2');
    await page.click({ role: 'button', text: '→', exact: true });
    await page.waitForMainText('Page 2 of 2');
    await pageLoaded(page);
    const before = await columnTexts(page, 1);

    await context.newQueryTab();
    await ui.activateTab('customers');
    await page.waitForMainText('Page 2 of 2');
    await page.waitUntil(async () => JSON.stringify(await columnTexts(page, 1)) === JSON.stringify(before), 'the same rows of page 2');
    const kept = await page.run(
      `return [document.querySelector('[aria-label="Filter id"]').value,
               document.querySelector('select[aria-label="Filter operation for id"]').value,
               document.querySelector('[aria-label="WHERE condition"]').value];`,
    );
    check(JSON.stringify(kept) === JSON.stringify(['150', 'lessOrEqual', "email IS NOT NULL OR name <> ')'"]), `the filter fields kept: ${kept}`);
    await page.screenshot('table-state-kept');
  },
};
