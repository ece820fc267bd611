import { describe, expect, it } from 'vitest';
import { BOX_WIDTH, layoutPlan } from '../../lib/plan/planLayout';
import { parsePlan } from '../../lib/plan/parsePlan';
import { GRAPH_MARGIN } from './PlanGraph';
import { LEGIBLE_SCALE, openingView, scrollToFocus } from './planFit';

/** An Append over `count` partitions; partition `slow` takes 50 ms, the others 1 ms. */
function appendModel(count: number, slow: number) {
  const plans = Array.from({ length: count }, (_, i) => ({
    'Node Type': 'Seq Scan',
    'Parent Relationship': 'Member',
    'Relation Name': `part_${i}`,
    'Actual Total Time': i === slow ? 50 : 1,
    'Actual Loops': 1,
    'Actual Rows': 1,
    'Plan Rows': 1,
  }));
  return parsePlan([{ Plan: { 'Node Type': 'Append', 'Actual Total Time': count + 60, 'Actual Loops': 1, Plans: plans }, 'Execution Time': count + 61 }]);
}

describe('openingView', () => {
  it.each([
    // partitions, pane width, scale, scans drawn (the slowest among them), a group box
    [3, 1200, 1, 3, false],
    [5, 1200, 0.99, 5, false],
    [6, 1200, 0.83, 6, false],
    [19, 1200, LEGIBLE_SCALE, 7, true],
    [19, 2400, LEGIBLE_SCALE, 15, true],
    [19, 900, LEGIBLE_SCALE, 5, true],
  ])('%i partitions in a %i px pane: scale %f, %i scans drawn, folded %s', (count, pane, scale, drawn, grouped) => {
    const model = appendModel(count, count - 2);
    const opening = openingView(model, layoutPlan(model).width, pane);
    expect(opening.scale).toBe(scale);
    const layout = layoutPlan(model, new Set(), opening.fold);
    const scans = layout.boxes.filter((box) => box.kind === 'node' && box.node.nodeType === 'Seq Scan');
    expect(scans).toHaveLength(drawn);
    expect(layout.boxes.some((box) => box.kind === 'group')).toBe(grouped);
    // What is drawn fits the pane (with room for a scroll bar), and the slowest scan is among it.
    expect((layout.width + 2 * GRAPH_MARGIN) * opening.scale).toBeLessThanOrEqual(pane - 16);
    expect(scans.some((box) => box.kind === 'node' && box.node.title === `Seq Scan on part_${count - 2}`)).toBe(true);
  });

  it('scrolls the slowest node to the middle of the pane, never before the start', () => {
    const model = appendModel(19, 17);
    const layout = layoutPlan(model);
    const slowBox = layout.boxes.find((box) => box.kind === 'node' && box.node.title === 'Seq Scan on part_17')!;
    const at = scrollToFocus(layout, model, 0.5, { width: 800, height: 400 });
    expect(at.left).toBe(Math.round((GRAPH_MARGIN + slowBox.x + BOX_WIDTH / 2) * 0.5 - 400));
    expect(scrollToFocus(layout, appendModel(19, 0), 0.5, { width: 800, height: 400 }).left).toBe(0);
    expect(at.top).toBe(0);
  });
});
