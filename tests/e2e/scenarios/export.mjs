// Export: a query's whole result (more rows than the grid holds) written by the core to the
// file the save dialog answers with, found there with every row, and the log saying where.
// Under --automation the dialog is answered by the folder in VANTORA_E2E_SAVE_DIR (the
// harness sets it); a native dialog cannot be driven through WebDriver.

import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { check } from '../lib/ui.mjs';

const ROWS = 1500;

export default {
  id: 'export',
  title: 'export: a query result to a CSV file, found with every row',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;
    const file = join(context.harness.saveDir, 'query-result.csv');
    rmSync(file, { force: true });

    await context.newQueryTab();
    await ui.typeInEditor(`SELECT n, 'row ' || n AS label FROM generate_series(1, ${ROWS}) n`);
    await ui.runWithShortcut();
    // More rows than the page holds: the result streams, and the export writes it from the core's file.
    await page.waitForMainText('all rows received', 30_000);
    await page.waitFor({ css: '[data-testid="rows-received"]', text: '1,500 rows', exact: true });

    // A completion list that answered late can still hang over the result's header.
    await ui.closeSuggestions();
    await page.click({ role: 'button', text: 'Export…', exact: true });
    await page.click({ role: 'menuitem', text: 'Export all rows as CSV…' });
    await ui.openLog();
    await ui.waitForLogEntry('info', `Exported 1,500 rows to ${file}`, 30_000);

    const lines = readFileSync(file, 'utf8').split('\r\n');
    check(lines[0] === 'n,label', `the header row is "${lines[0]}"`);
    check(lines.length === ROWS + 2 && lines[ROWS + 1] === '', `the file holds ${lines.length - 2} rows`);
    check(lines[ROWS] === `${ROWS},row ${ROWS}`, `the last row is "${lines[ROWS]}"`);
    await page.waitForNone({ css: '[aria-label="Export progress"]' });
    await context.screenshot('export-done');
  },
};
