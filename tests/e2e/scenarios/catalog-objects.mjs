// Every kind of object in the tree: a partitioned table shows its partitions under it (and not
// beside it), a view opens the SQL that re-creates it, and completion offers a view's column.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

const CREATE = `
DROP SCHEMA IF EXISTS atlas CASCADE;
CREATE SCHEMA atlas;
CREATE TABLE atlas.readings (day int NOT NULL, value numeric) PARTITION BY RANGE (day);
CREATE TABLE atlas.readings_low PARTITION OF atlas.readings FOR VALUES FROM (0) TO (100);
CREATE TABLE atlas.readings_high PARTITION OF atlas.readings FOR VALUES FROM (100) TO (200);
CREATE VIEW atlas.high_readings AS SELECT day, value FROM atlas.readings WHERE day >= 100;`;

const ATLAS = [SAMPLE_SERVER, 'Schemas', 'atlas'];

export default {
  id: 'catalog-objects',
  title: 'catalog objects: partitions under their table, a view’s DDL, a view’s column completed',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    await pg.psql(CREATE);
    try {
      // The schema is new: the Schemas category is read again.
      await ui.expandPath([SAMPLE_SERVER, 'Schemas']);
      await ui.contextMenu([SAMPLE_SERVER, 'Schemas'], 'Refresh');
      await ui.expandPath([...ATLAS, 'Tables', 'readings', 'Partitions']);

      const tables = await ui.treeLabels([...ATLAS, 'Tables']);
      check(JSON.stringify(tables.children) === '["readings"]', `Tables lists ${JSON.stringify(tables.children)}`);
      const partitions = await ui.treeLabels([...ATLAS, 'Tables', 'readings', 'Partitions']);
      check(
        JSON.stringify(partitions.children) === '["readings_high","readings_low"]',
        `Partitions lists ${JSON.stringify(partitions.children)}`,
      );

      await ui.expandPath([...ATLAS, 'Views']);
      await ui.contextMenu([...ATLAS, 'Views', 'high_readings'], 'View DDL');
      await ui.tab('DDL: high_readings');
      await page.waitForMainText('CREATE VIEW atlas.high_readings AS');
      await page.waitForMainText('atlas.readings');
      await page.screenshot('catalog-objects-view-ddl');

      // Completion knows the view and its columns once the snapshot is read again.
      await context.newQueryTab();
      await page.click({ role: 'button', text: 'Refresh Schema', exact: true });
      await page.waitForMainText('Schema cached', 60_000);
      await ui.typeInEditor('SELECT * FROM atlas.high_readings WHERE val');
      await page.waitFor({ css: '.suggest-widget .monaco-list-row', text: 'value' }, 30_000);
    } finally {
      await pg.psql('DROP SCHEMA IF EXISTS atlas CASCADE');
    }
  },
};
