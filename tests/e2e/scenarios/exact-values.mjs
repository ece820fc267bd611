// Values exactly as stored: a jsonb cell shows the server's own text; Enter on it unchanged
// writes nothing; an edit keeps 1.10 and 9007199254740993 as typed; a row copied as INSERT
// (json, jsonb, an array, bytea, a big numeric, quotes) runs on the server and gives the same
// row; a join's two id columns both show their own values.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

const TABLES = [SAMPLE_SERVER, 'Schemas', 'shop', 'Tables'];

const CREATE = String.raw`
DROP TABLE IF EXISTS shop.exact_values, shop.exact_values_copy;
CREATE TABLE shop.exact_values (
  id integer PRIMARY KEY,
  doc jsonb,
  raw json,
  tags text[],
  data bytea,
  amount numeric,
  note text,
  gone text
);
INSERT INTO shop.exact_values VALUES
  (1, '{"price": 1.10, "big": 9007199254740993, "s": "it''s", "n": null}', '{"b":1.10,"a":1,"a":2}',
   ARRAY['plain', 'with "quote"', 'it''s', NULL], '\x00ff27', 123456789012345678901234.50,
   'O''Brien said "hi" \ bye', NULL),
  (2, '{"price": 1.10, "big": 9007199254740993}', 'null', NULL, NULL, NULL, NULL, NULL);
CREATE TABLE shop.exact_values_copy (LIKE shop.exact_values);
`;

// Every column in a form with an equality that tells apart what the row stores: json has no
// equality, and numeric and jsonb equality would take 1.10 for 1.1.
const COMPARED = 'id, doc::text, raw::text, tags, data, amount::text, note, gone';

const JSON_CELL = '{"big": 9007199254740993, "price": 1.10}';
const EDITED = '{"big": 9007199254740993, "price": 1.10, "edited": true}';

/** The header texts and the first row's cell texts of the results table in view. */
function shownResult(page) {
  return page.run(`
    const table = [...document.querySelectorAll('main table')].find((t) => t.getClientRects().length > 0 && t.querySelector('tbody tr td'));
    if (!table) return null;
    return {
      names: [...table.querySelectorAll('thead th')].map((th) => th.firstChild?.textContent ?? ''),
      cells: [...table.querySelector('tbody tr').children].map((td) => td.textContent),
    };`);
}

async function copyRowAsInsert(context) {
  const { page, pg } = context;
  const first = await page.waitFor({ css: 'main [role="grid"] td', text: '1', exact: true });
  await page.session.click(first);
  await page.pointer(first, 1, 2);
  await page.click({ role: 'menuitem', text: 'Copy rows as INSERT', exact: true });
  const insert = await page.pastedText();
  check(insert.startsWith('INSERT INTO "shop"."exact_values" ('), `Copy rows as INSERT gave ${JSON.stringify(insert)}`);
  await pg.psql(insert.replace('"shop"."exact_values"', '"shop"."exact_values_copy"'));
  const differences = await pg.psql(`
    SELECT count(*) FROM (
      (SELECT ${COMPARED} FROM shop.exact_values WHERE id = 1 EXCEPT SELECT ${COMPARED} FROM shop.exact_values_copy)
      UNION ALL
      (SELECT ${COMPARED} FROM shop.exact_values_copy EXCEPT SELECT ${COMPARED} FROM shop.exact_values WHERE id = 1)
    ) AS differing`);
  const copies = await pg.psql('SELECT count(*) FROM shop.exact_values_copy');
  check(differences === '0' && copies === '1', `the INSERT text gave ${copies} row(s), ${differences} differing from the row: ${insert}`);
}

async function editJsonCell(context) {
  const { page, pg } = context;
  const stamp = () => pg.psql('SELECT xmin FROM shop.exact_values WHERE id = 2');
  const before = await stamp();

  // Enter on the unchanged value writes nothing: the row keeps its version.
  const cell = await page.waitFor({ css: 'main [role="grid"] td', text: JSON_CELL, exact: true });
  await page.session.click(cell);
  await page.chord('Enter');
  const input = await page.waitFor({ css: 'input[aria-label="Cell value"]' });
  check((await page.inputValue(input)) === JSON_CELL, `the edit starts from ${JSON.stringify(await page.inputValue(input))}`);
  await page.chord('Enter');
  await page.waitForNone({ css: 'input[aria-label="Cell value"]' });
  check((await stamp()) === before, 'Enter on an unchanged jsonb value wrote the row');

  await page.session.click(await page.waitFor({ css: 'main [role="grid"] td', text: JSON_CELL, exact: true }));
  await page.chord('Enter');
  await page.fill({ css: 'input[aria-label="Cell value"]' }, EDITED);
  await page.chord('Enter');
  await page.waitFor({ css: 'main [role="grid"] td', text: EDITED, exact: true });
  const stored = await pg.psql(`SELECT doc->>'price', doc->>'big', doc->>'edited' FROM shop.exact_values WHERE id = 2`);
  check(stored === '1.10|9007199254740993|true', `the server holds ${stored} after the edit`);
}

export default {
  id: 'exact-values',
  title: 'exact values: jsonb shown and edited as stored, a row copied as INSERT runs to the same row, a join shows both ids',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    await pg.psql(CREATE);
    try {
      // The table list is read again: an earlier scenario may have loaded it before the table was made.
      await ui.expandPath(TABLES.slice(0, -1));
      await ui.contextMenu(TABLES, 'Refresh');
      await page.waitForNone({ css: '[role="tree"] .mantine-Loader-root' }, 60_000);
      await ui.expandPath(TABLES);
      await ui.openFromTree([...TABLES, 'exact_values']);
      await ui.tab('exact_values');
      await page.waitForMainText('2 rows');
      // The json value as the server printed it (duplicate keys and 1.10 kept); a JSON null
      // reads null, apart from the "(NULL)" of SQL NULL.
      await page.waitFor({ css: 'main [role="grid"] td[data-json]', text: '{"b":1.10,"a":1,"a":2}', exact: true });
      await page.waitFor({ css: 'main [role="grid"] td[data-json]', text: 'null', exact: true });
      await page.screenshot('exact-values-table');

      await copyRowAsInsert(context);
      await editJsonCell(context);
      await page.screenshot('exact-values-edited');

      await context.newQueryTab();
      await ui.typeInEditor('SELECT a.id, b.id FROM shop.orders a JOIN shop.customers b ON b.id = a.customer_id WHERE a.id = 5');
      await ui.runWithShortcut();
      await page.waitForMainText('1 rows', 30_000);
      const shown = await page.waitUntil(async () => {
        const result = await shownResult(page);
        return result?.cells.length === 2 && result;
      }, 'the join result in the grid');
      // orders 5 belongs to customer 1 + 5 % 250 = 6
      check(shown.names.join() === 'id,id' && shown.cells.join() === '5,6', `the join shows ${JSON.stringify(shown)}`);
      await page.screenshot('exact-values-join');
    } finally {
      await pg.psql('DROP TABLE IF EXISTS shop.exact_values, shop.exact_values_copy');
    }
  },
};
