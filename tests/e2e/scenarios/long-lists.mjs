// Long catalog lists in the tree: a schema of 2,000 indexes (on 2,000 tables) lists every one of
// them under Indexes; the long lists draw only the rows in view, and the last one is reached by
// scrolling the tree; the filter box narrows the 2,000 tables to one. Typing in the editor while it loads that catalog keeps every key.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';
import { Keys } from '../lib/webdriver.mjs';

const SCHEMA = 'wide';
const COUNT = 2000;
const WIDE = [SAMPLE_SERVER, 'Schemas', SCHEMA];

const CREATE = `
CREATE SCHEMA ${SCHEMA};
DO $$ BEGIN
  FOR i IN 1..${COUNT} LOOP
    EXECUTE format('CREATE TABLE ${SCHEMA}.%I (id int)', 't_' || lpad(i::text, 4, '0'));
    EXECUTE format('CREATE INDEX %I ON ${SCHEMA}.%I (id)', 'i_' || lpad(i::text, 4, '0'), 't_' || lpad(i::text, 4, '0'));
  END LOOP;
END $$;`;

/** Of the open category `label` under the wide schema: its drawn rows and the size of its list. */
function categoryRows(page, label) {
  return page.run(
    `const rows = [...document.querySelectorAll('[role="treeitem"]')];
     const category = rows.find((row) => row.querySelector('span[title]')?.title === arguments[0]);
     const group = category?.nextElementSibling;
     if (!group || group.getAttribute('role') !== 'group') return null;
     const drawn = [...group.querySelectorAll('[role="treeitem"]')].map((row) => row.querySelector('span[title]')?.title);
     return { size: Number(group.getAttribute('data-virtual-rows') ?? drawn.length), drawn };`,
    [label],
  );
}

/** Scrolls the tree to its end, as the user does; the rows there are drawn then. */
function scrollTreeToEnd(page) {
  return page.run(`const tree = document.querySelector('[role="tree"]'); tree.scrollTop = tree.scrollHeight;`);
}

async function checkWholeList(page, ui, category, last) {
  await ui.expandPath([...WIDE, category]);
  const label = `${category} (${COUNT})`;
  const open = await page.waitUntil(async () => {
    const rows = await categoryRows(page, label);
    return rows?.drawn.length > 0 ? rows : null;
  }, `the rows of ${label}`);
  check(open.size === COUNT, `${label} lists ${open.size} entries`);
  check(open.drawn.length > 0 && open.drawn.length < 200, `${label} draws the rows in view only (${open.drawn.length})`);
  await scrollTreeToEnd(page);
  await page.waitUntil(async () => {
    await scrollTreeToEnd(page);
    return (await categoryRows(page, label))?.drawn.includes(last);
  }, `${last} at the end of ${label}`);
}

export default {
  id: 'long-lists',
  title: 'long lists: a 2,000-index schema lists every index; long categories draw only the rows in view; typing while the catalog loads',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    await pg.psql(`DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE`);
    await pg.psql(CREATE);
    try {
      // The schema list is read again (an earlier scenario may have loaded it before "wide" was made).
      await ui.expandPath([SAMPLE_SERVER]);
      await ui.contextMenu([SAMPLE_SERVER, 'Schemas'], 'Refresh');
      await page.waitForNone({ css: '[role="tree"] .mantine-Loader-root' }, 60_000);
      await ui.expandPath(WIDE);
      await page.waitFor({ css: '[role="treeitem"] span[title]', text: `Indexes (${COUNT})`, exact: true }, 60_000);
      await checkWholeList(page, ui, 'Indexes', 'i_2000');
      await page.screenshot('long-lists-indexes');
      // The rows after a long list start below its last row.
      const overlap = await page.run(
        `const rows = [...document.querySelectorAll('[role="treeitem"]')];
         const title = (row) => row.querySelector('span[title]')?.title;
         const last = rows.find((row) => title(row) === 'i_2000').getBoundingClientRect();
         const next = rows.find((row) => (title(row) ?? '').startsWith('Users')).getBoundingClientRect();
         return last.bottom - next.top;`,
      );
      check(overlap <= 0, `the row after the list starts below its last row (overlap ${overlap} px)`);
      await page.session.click(await ui.treeRow([...WIDE, 'Indexes'])); // closed: Tables' end is the tree's end
      await checkWholeList(page, ui, 'Tables', 't_2000');

      // The filter box narrows the 2,000 tables (asked of the core) to the one whose name holds the
      // text; Escape clears it and the whole list is back.
      const filterBox = await page.fill({ label: 'Filter the tree by name', exact: true }, 'T_1999');
      const narrowed = await page.waitUntil(async () => {
        const rows = await categoryRows(page, `Tables (${COUNT})`);
        return rows?.size === 1 ? rows : null;
      }, 'the tables to narrow to one');
      check(narrowed.drawn[0] === 't_1999', `the filter leaves t_1999 (${narrowed.drawn.join(', ')})`);
      check(!(await page.exists({ css: '[role="treeitem"] span[title]', text: `Indexes (${COUNT})`, exact: true })), 'the filter hides the Indexes without a match');
      await page.screenshot('long-lists-filtered');
      await page.typeKeys(Keys.ESCAPE);
      check((await page.inputValue(filterBox)) === '', 'Escape clears the filter box');
      await page.waitUntil(async () => (await categoryRows(page, `Tables (${COUNT})`))?.size === COUNT, 'the whole list back');

      // Typed while the editor loads the catalog of the 2,000 tables: every key reaches the
      // editor as typed; once loaded, the schema-qualified name completes to the schema's tables.
      await context.newQueryTab();
      const refresh = await page.waitFor({ role: 'button', text: 'Refresh Schema', exact: true });
      await page.session.click(refresh);
      await ui.typeInEditor(`SELECT count(*) FROM ${SCHEMA}.t_00`);
      // The button stays disabled while the catalog loads (a reload over an earlier one shows the
      // earlier one until it is done).
      await page.waitUntil(async () => (await page.attribute(refresh, 'disabled')) === null, 'the catalog to load', 180_000);
      await page.typeKeys('0');
      await page.waitFor({ css: '.suggest-widget .monaco-list-row', text: 't_0001' }, 30_000);
      await ui.closeSuggestions();
    } finally {
      await pg.psql(`DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE`);
    }
  },
};
