// A server's other databases: one opened from the tree connects on demand, its table is browsed,
// and a query tab switched to it runs there.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

const ARCHIVE = 'vantora_e2e_archive';

async function createArchive(pg) {
  const admin = pg.settings.dbname || 'postgres';
  await pg.psql(`DROP DATABASE IF EXISTS ${ARCHIVE} WITH (FORCE)`, admin);
  await pg.psql(`CREATE DATABASE ${ARCHIVE}`, admin);
  await pg.psql(
    `CREATE SCHEMA ledger;
     CREATE TABLE ledger.invoices (id int PRIMARY KEY, note text);
     INSERT INTO ledger.invoices VALUES (1, 'Archived invoice 1'), (2, 'Archived invoice 2'), (3, 'Archived invoice 3');`,
    ARCHIVE,
  );
}

async function sessionsOn(pg, database) {
  return Number(await pg.psql(`SELECT count(*) FROM pg_stat_activity WHERE datname = '${database}' AND backend_type = 'client backend'`));
}

export default {
  id: 'databases',
  title: 'databases: a second database from the tree, its table, a query tab switched to it',
  async run(context) {
    const { page, ui, pg } = context;
    await createArchive(pg);
    await context.ensureConnected();
    check((await sessionsOn(pg, ARCHIVE)) === 0, 'nothing is connected to the second database before it is opened');

    // Made after the tree was loaded: the category is refreshed as a user would.
    await ui.expandPath([SAMPLE_SERVER]);
    await ui.waitForTreeRow([SAMPLE_SERVER, 'Databases']);
    await ui.contextMenu([SAMPLE_SERVER, 'Databases'], 'Refresh');
    const archive = [SAMPLE_SERVER, 'Databases', ARCHIVE];
    await ui.expandPath([...archive, 'Schemas', 'ledger', 'Tables']);
    check((await sessionsOn(pg, ARCHIVE)) > 0, 'expanding the database connected to it');

    await ui.openFromTree([...archive, 'Schemas', 'ledger', 'Tables', 'invoices']);
    await ui.activateTab(`invoices (${ARCHIVE})`);
    await page.waitForMainText('ledger.invoices');
    await page.waitFor({ css: 'td', text: 'Archived invoice 1', exact: true });
    await page.waitForMainText('3 rows');
    await page.screenshot('databases-table');

    // A query tab of the server, switched to the other database from the toolbar.
    await context.newQueryTab();
    const picker = await page.find({ label: 'Database', exact: true, css: 'main input' });
    await page.session.click(picker);
    await page.click({ css: '[role="option"]', text: ARCHIVE, exact: true });
    await page.waitUntil(async () => (await page.inputValue(await page.find({ label: 'Database', exact: true, css: 'main input' }))) === ARCHIVE, 'the tab to name the other database');
    await ui.typeInEditor('SELECT current_database() AS db, count(*) AS invoices FROM ledger.invoices');
    await page.click({ role: 'button', text: 'Run', exact: true });
    await page.waitFor({ css: 'td', text: ARCHIVE, exact: true }, 30_000);
    await page.waitFor({ css: 'td', text: '3', exact: true });
    await page.screenshot('databases-query');
  },
};
