// Explain Analyze of a sort too big for work_mem shows the spill on the Sort's box; two runs of
// one query, before and after an index that serves it, compared: the changed scan comes first.

import { check } from '../lib/ui.mjs';

const CREATE = `
DROP TABLE IF EXISTS shop.compare_lines;
CREATE TABLE shop.compare_lines (id int, product int, note text);
INSERT INTO shop.compare_lines SELECT n, n % 2000, md5(n::text) FROM generate_series(1, 200000) AS n;
ANALYZE shop.compare_lines;`;
const SPILL = 'SELECT * FROM shop.compare_lines ORDER BY note';
const LOOKUP = 'SELECT count(*) FROM shop.compare_lines WHERE product = 42';

async function explainAnalyze(context, sql) {
  const { page, ui } = context;
  await ui.typeInEditor(sql);
  await ui.closeSuggestions();
  await page.waitUntil(async () => (await ui.editorText()) === sql, 'the statement in the editor');
  const before = await page.run(`return document.querySelector('[data-testid="plan-summary"]')?.textContent ?? null;`);
  await page.click({ role: 'button', text: 'Explain Analyze', exact: true });
  // A new plan: the graph shows again with a summary of its own run.
  await page.waitUntil(
    async () => page.run(`return document.querySelector('[data-testid="plan-graph"]') !== null && document.querySelector('[data-testid="plan-summary"]')?.textContent !== ${JSON.stringify(before)};`),
    'the new plan',
    60_000,
  );
}

export default {
  id: 'plan-compare',
  title: 'plan facts and compare: a spilled sort on its box; before and after CREATE INDEX, the changed node first',
  async run(context) {
    await context.ensureConnected();
    const { page, pg } = context;
    await pg.psql(CREATE);
    try {
      await context.newQueryTab();
      await page.waitForMainText('Schema cached', 60_000);

      await explainAnalyze(context, SPILL);
      const spill = await page.run(
        `const fact = document.querySelector('[data-testid="plan-graph"] [data-fact="sort-spill"]');
         return fact ? { node: fact.closest('[data-node-id]').getAttribute('aria-label'), text: fact.textContent } : null;`,
      );
      check(spill?.node === 'Sort', `the spill is on the Sort's box (${JSON.stringify(spill)})`);
      check(/^sort spilled [\d.]+ [kMG]B to disk/.test(spill?.text ?? ''), `the box says how much spilled ("${spill?.text}")`);
      await page.screenshot('plan-compare-spill');

      await explainAnalyze(context, LOOKUP);
      check(!(await page.exists({ role: 'button', text: 'Compare', exact: true })), 'nothing to compare with before a second run of the query');
      await pg.psql('CREATE INDEX compare_lines_product ON shop.compare_lines (product)');
      await explainAnalyze(context, LOOKUP);
      await page.click({ role: 'button', text: 'Compare', exact: true });
      await page.waitFor({ css: '[data-testid="plan-compare-row"]' }, 30_000);
      const rows = await page.run(`return [...document.querySelectorAll('[data-testid="plan-compare-row"] td:first-child')].map((cell) => cell.textContent);`);
      check(/^Seq Scan on compare_lines → (Bitmap Heap|Index|Index Only) Scan/.test(rows[0] ?? ''), `the changed scan is listed first (${rows.join(' | ')})`);
      await page.screenshot('plan-compare-rows');
    } finally {
      await pg.psql('DROP TABLE IF EXISTS shop.compare_lines');
    }
  },
};
