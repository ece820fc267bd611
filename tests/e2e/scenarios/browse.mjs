// Browsing the catalog: a table's columns, its rows page by page, a function, a role, an
// index, and the server's dashboard.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

const SHOP = [SAMPLE_SERVER, 'Schemas', 'shop'];

export default {
  id: 'browse',
  title: 'browse: columns, table pages, function, role, index, dashboard',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;

    await ui.expandPath([...SHOP, 'Tables', 'customers']);
    const columns = ['id: integer (PK)', 'name: text', 'email: text', 'tags: text[]', 'profile: jsonb', 'joined_on: date'];
    for (const column of columns) {
      const row = await ui.waitForTreeRow([...SHOP, 'Tables', 'customers', column.split(':')[0]]);
      const label = await page.session.execute("return arguments[0].querySelector('span[title]').title;", [row]);
      check(label === column, `column row reads "${label}", expected "${column}"`);
    }

    // The table view: 250 rows are three pages of 100 (rows come in the order they were stored).
    await ui.openFromTree([...SHOP, 'Tables', 'customers']);
    await ui.tab('customers');
    await page.waitForMainText('shop.customers');
    await page.waitForMainText('250 rows');
    await page.waitForMainText('Page 1 of 3');
    await page.waitFor({ css: 'td', text: 'Customer 1', exact: true });
    await page.waitFor({ css: 'td', text: '(NULL)', exact: true });
    await page.waitForMainText('{"vip": false, "tier": 1}');
    await page.click({ role: 'button', text: '→', exact: true });
    await page.waitForMainText('Page 2 of 3');
    await page.waitFor({ css: 'td', text: 'Customer 101', exact: true });
    await page.click({ role: 'button', text: '⟫', exact: true });
    await page.waitForMainText('Page 3 of 3');
    await page.waitFor({ css: 'td', text: 'Customer 201', exact: true });
    const next = await page.find({ role: 'button', text: '→', exact: true });
    check(await page.session.execute('return arguments[0].disabled;', [next]), '"→" is disabled on the last page');
    await page.screenshot('02-browse-table');

    await ui.expandPath([...SHOP, 'Functions']);
    await ui.openFromTree([...SHOP, 'Functions', 'order_total']);
    await page.waitForMainText('shop.order_total(p_customer integer) → numeric');
    await page.waitForMainText('Source Code');

    await ui.expandPath([SAMPLE_SERVER, 'Users']);
    await ui.openFromTree([SAMPLE_SERVER, 'Users', 'e2e_clerk']);
    await page.waitForMainText('Role Memberships');
    await page.waitFor({ css: 'li', text: 'e2e_reader' });

    await ui.expandPath([...SHOP, 'Indexes']);
    await ui.openFromTree([...SHOP, 'Indexes', 'orders_customer_idx']);
    await page.waitForMainText('Indexed Columns');
    await page.waitForMainText('placed_at');
    await page.waitForMainText('Non-Unique Index');

    await ui.contextMenu([SAMPLE_SERVER], 'Dashboard');
    await page.waitForMainText('PostgreSQL Version');
    await page.waitForMainText('vantora_e2e');
    await page.click({ role: 'button', text: 'Indexes', exact: true, css: 'main button' });
    await page.waitForMainText('orders_customer_idx');
  },
};
