// A result of any size: a SELECT of 200,000 rows streams into the core while the grid shows the
// rows received so far; once all have arrived, "Last row" scrolls to the end and shows its value;
// Export… writes every row from the core's file of the result (under --automation the save
// dialog is answered by the folder in VANTORA_E2E_SAVE_DIR, as in the export scenario).

import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { check } from '../lib/ui.mjs';

const ROWS = 200_000;

function rowsReceived(page) {
  return page.session.execute(`return document.querySelector('[data-testid="rows-received"]')?.textContent ?? null;`);
}

function shownFirstCells(page) {
  return page.session.execute(`
    return [...document.querySelectorAll('[data-testid="streamed-result"] tbody tr')]
      .map((row) => row.querySelector('td')?.textContent ?? '');`);
}

export default {
  id: 'large-result',
  title: 'large result: 200,000 rows streamed, scrolled to the last one, exported whole',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;
    const file = join(context.harness.saveDir, 'query-result.csv');
    rmSync(file, { force: true });

    await context.newQueryTab();
    await ui.typeInEditor(`SELECT n, 'row ' || n AS label FROM generate_series(1, ${ROWS}) n`);
    await ui.closeSuggestions();
    await ui.runWithShortcut();

    // The count grows to the whole result, and the view says all rows arrived.
    const counts = [];
    await page.waitUntil(async () => {
      const text = await rowsReceived(page);
      if (text && counts.at(-1) !== text) counts.push(text);
      return text === '200,000 rows';
    }, 'all 200,000 rows received', 60_000);
    await page.waitForMainText('all rows received', 30_000);
    check(counts.length >= 1, `the count went ${counts.join(' → ')}`);
    await context.screenshot('large-result-received');

    // The last row is one click away, with its value.
    await page.click({ role: 'button', text: 'Last row', exact: true });
    await page.waitUntil(async () => (await shownFirstCells(page)).includes(String(ROWS)), 'the last row in view', 30_000);
    await page.waitFor({ css: '[data-testid="streamed-result"] td', text: `row ${ROWS}` }, 30_000);
    await context.screenshot('large-result-last-row');

    // Export… writes every row.
    await page.click({ role: 'button', text: 'Export…', exact: true });
    await page.click({ role: 'menuitem', text: 'Export all rows as CSV…' });
    await ui.openLog();
    await ui.waitForLogEntry('info', `Exported 200,000 rows to ${file}`, 60_000);
    const lines = readFileSync(file, 'utf8').split('\r\n');
    check(lines[0] === 'n,label', `the header row is "${lines[0]}"`);
    check(lines.length === ROWS + 2 && lines[ROWS + 1] === '', `the file holds ${lines.length - 2} rows`);
    check(lines[1] === '1,row 1' && lines[ROWS] === `${ROWS},row ${ROWS}`, `the first and last rows are "${lines[1]}", "${lines[ROWS]}"`);
    await context.screenshot('large-result-exported');
  },
};
