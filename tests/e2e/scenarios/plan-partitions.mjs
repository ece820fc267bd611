// The plan of an Append over 19 partitions opens readable: at a legible scale, the slowest node
// wholly in view and other boxes around it (not an empty corner of a wide picture).

import { check } from '../lib/ui.mjs';

const PARTITIONS = 19;
const CREATE = `
DROP TABLE IF EXISTS shop.readings;
CREATE TABLE shop.readings (day int, value numeric) PARTITION BY RANGE (day);
DO $$ BEGIN
  FOR i IN 0..${PARTITIONS - 1} LOOP
    EXECUTE format('CREATE TABLE shop.%I PARTITION OF shop.readings FOR VALUES FROM (%s) TO (%s)', 'readings_' || i, i * 10, i * 10 + 10);
  END LOOP;
END $$;
INSERT INTO shop.readings SELECT n % ${PARTITIONS * 10}, n FROM generate_series(1, 20000) AS n;
ANALYZE shop.readings;`;

/** Where the plan opened: its scale, the nodes that lie in the pane, and whether the slowest does. */
function openedView(page) {
  return page.run(`
    const graph = document.querySelector('[data-testid="plan-graph"]');
    const pane = graph.parentElement.getBoundingClientRect();
    const inside = (box) => box.left >= pane.left - 1 && box.right <= pane.right + 1 && box.top >= pane.top - 1 && box.bottom <= pane.bottom + 1;
    const overlaps = (box) => box.right > pane.left && box.left < pane.right && box.bottom > pane.top && box.top < pane.bottom;
    const nodes = [...graph.querySelectorAll('[data-node-id], [data-group-key]')];
    const shown = nodes.filter((node) => overlaps(node.querySelector('rect').getBoundingClientRect()));
    const slowest = graph.querySelector('[data-slowest]');
    const scale = [...document.querySelectorAll('main span')].map((span) => span.textContent).find((text) => /^\\d+ %$/.test(text));
    return {
      scale: Number.parseInt(scale, 10),
      drawn: nodes.length,
      shown: shown.length,
      slowest: slowest ? { label: slowest.getAttribute('aria-label'), inView: inside(slowest.querySelector('rect').getBoundingClientRect()) } : null,
    };`);
}

export default {
  id: 'plan-partitions',
  title: 'plan of a 19-partition Append: opens at a legible scale with the slowest node in view',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    await pg.psql(CREATE);
    try {
      await context.newQueryTab();
      await ui.typeInEditor('SELECT sum(value) FROM shop.readings');
      await ui.closeSuggestions();
      await page.click({ role: 'button', text: 'Explain Analyze', exact: true });
      await page.waitFor({ css: '[data-testid="plan-graph"]' }, 30_000);
      // The pane settles as the summary and the log panel take their room; the view follows it.
      let last;
      const view = await page
        .waitUntil(async () => {
          last = await openedView(page);
          return last.slowest?.inView && last.scale > 0 ? last : null;
        }, 'the slowest node to be in view')
        .catch(() => last);
      await page.screenshot('plan-partitions-opened');
      check(view.scale >= 60, `the plan opens at ${view.scale} %, at least 60 %`);
      check(view?.slowest?.inView, `the slowest node (${view?.slowest?.label}) is in view`);
      // The pane below the editor is short: the slowest node and the boxes next to it must show.
      check(view.shown >= 2, `${view.shown} of ${view.drawn} boxes show in the pane (wholly or in part)`);
    } finally {
      await pg.psql('DROP TABLE IF EXISTS shop.readings');
    }
  },
};
