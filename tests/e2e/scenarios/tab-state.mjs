// What the window promises and must keep: the activity log export lands on the disk; a running
// query keeps its Cancel across tab switches; a failed run's error stays with its tab; the
// results table fills its area with rows after the error bar appears above it.

import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check } from '../lib/ui.mjs';

const SLEEP = 'SELECT pg_sleep(60) AS tab_switch_sleep';
const activeSleeps = `SELECT count(*) FROM pg_stat_activity WHERE query = '${SLEEP}' AND state = 'active'`;

function activeTabTitle(page) {
  return page.session.execute(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent?.trim() ?? '';`);
}

/** Rows of the results table in the document, and whether they cover its viewport. */
function renderedRows(page) {
  return page.session.execute(`
    const scroller = document.querySelector('main [data-virtuoso-scroller]');
    if (!scroller) return { rows: 0, fills: false };
    const rows = [...scroller.querySelectorAll('tbody tr')].filter((row) => row.querySelector('td'));
    const head = scroller.querySelector('thead')?.getBoundingClientRect().height ?? 0;
    const covered = rows.reduce((sum, row) => sum + row.getBoundingClientRect().height, head);
    const rowHeight = rows[0]?.getBoundingClientRect().height ?? 0;
    return { rows: rows.length, viewport: scroller.clientHeight, covered, fills: rows.length > 0 && covered + rowHeight >= scroller.clientHeight };
  `);
}

async function exportLog(context) {
  const { page, ui, harness } = context;
  await ui.openLog();
  await page.click({ role: 'button', text: 'Export log' });
  await ui.waitForLogEntry('info', 'Exported activity log to ', 30_000);
  const entry = (await ui.logEntries()).find((e) => e.message.startsWith('Exported activity log to '));
  const path = entry.message.slice('Exported activity log to '.length);
  const folder = process.env.XDG_DOWNLOAD_DIR || join(harness.home, 'Downloads');
  check(path.startsWith(`${folder}/activity-log-vantora-`) && path.endsWith('.txt'), `the export went to the download folder: ${path}`);
  await page.waitUntil(() => existsSync(path), `the file ${path}`);
  const text = readFileSync(path, 'utf8');
  check(text.includes('Activity Log Export') && text.includes('Tool: vantora'), 'the file holds the export');
}

export default {
  id: 'tab-state',
  title: 'kept promises: log export on disk, Cancel and errors across tab switches, no stale rows after a cancel, rows after the error bar',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;

    // A result of 250 rows in the first tab.
    await context.newQueryTab();
    const first = await activeTabTitle(page);
    await ui.typeInEditor('SELECT * FROM shop.customers');
    await ui.runWithShortcut();
    await page.waitForMainText('250 rows', 30_000);

    // A long query, left running while another tab is shown.
    await ui.typeInEditor(SLEEP);
    await ui.runWithShortcut();
    await page.waitFor({ role: 'button', text: 'Cancel', exact: true, css: 'main button' });
    await page.waitUntil(async () => (await pg.psql(activeSleeps)) === '1', 'the long query to run on the server');

    await context.newQueryTab();
    const second = await activeTabTitle(page);
    check(second !== first, 'a second query tab is open');
    await page.waitFor({ role: 'button', text: 'Run', exact: true, css: 'main button' });
    check(!(await page.exists({ role: 'button', text: 'Cancel', exact: true, css: 'main button' })), 'the other tab is not running');

    // Back on its own tab, the run is still cancellable.
    await ui.activateTab(first);
    await page.click({ role: 'button', text: 'Cancel', exact: true, css: 'main button' });
    await ui.waitForErrorBar('Query cancelled', 30_000);
    await page.waitUntil(async () => (await pg.psql(activeSleeps)) === '0', 'the server to stop the cancelled query');

    // The cancelled run shows no rows of the run before it.
    await page.waitForMainText('Query cancelled: no rows to show');
    check(!(await page.exists({ scope: 'main', text: '250 rows' })), 'no rows of the earlier run under "Query cancelled"');

    // Rows below an error bar (here a Format error) fill their area.
    await ui.typeInEditor('SELECT * FROM shop.customers');
    await ui.runWithShortcut();
    await page.waitForMainText('250 rows', 30_000);
    await ui.typeInEditor('SELECT * FROM shop.customers WHERE $$');
    await page.click({ role: 'button', text: 'Format', exact: true });
    await ui.waitForErrorBar('Format error');
    const shown = await page.waitUntil(async () => {
      const state = await renderedRows(page);
      return state.fills && state;
    }, 'the results table to fill its area with rows');
    check(shown.rows >= 5, `a screenful of rows is rendered (${shown.rows} rows in ${shown.viewport} px)`);
    await page.screenshot('tab-state-rows-after-cancel');

    // A syntax error shows in the results area and stays there after a tab switch.
    await ui.typeInEditor('SELEC 1');
    await ui.runWithShortcut();
    await ui.waitForErrorBar('syntax error at or near "SELEC"', 30_000);
    await page.waitForMainText('ERROR: syntax error at or near "SELEC"');
    await ui.activateTab(second);
    await page.waitForNone({ css: '[data-testid="sql-editor"] ~ [role="alert"]' });
    await ui.activateTab(first);
    await page.waitForMainText('ERROR: syntax error at or near "SELEC"');
    await ui.waitForErrorBar('syntax error at or near "SELEC"');

    await exportLog(context);
    // The window goes on as before: the editor still takes the keyboard.
    await ui.typeInEditor('SELECT 1 AS after_export');
  },
};
