// How the plan picture opens: fitted to the pane, never below a legible scale, same-shape
// siblings that would not fit folded (never the slowest node or those above it), and the slowest
// node in view.
import { BOX_HEIGHT, BOX_WIDTH, FOLD_AFTER, GAP_X, pathToRoot, type FoldRule, type PlanLayout } from '../../lib/plan/planLayout';
import type { PlanModel } from '../../lib/plan/planTypes';
import { GRAPH_MARGIN, GRAPH_TOP } from './PlanGraph';

/** Below this the boxes' text cannot be read. */
export const LEGIBLE_SCALE = 0.6;
/** Room kept for a scroll bar, so that a fitted picture is not cut by one. */
const SCROLLBAR_PX = 16;

export interface OpeningView {
  scale: number;
  fold: FoldRule;
}

/** The scale that fits `graphWidth` into `paneWidth`, at most 1 and at least LEGIBLE_SCALE. */
export function fittedScale(graphWidth: number, paneWidth: number): number {
  const fit = (paneWidth - SCROLLBAR_PX) / graphWidth;
  return Math.floor(Math.max(LEGIBLE_SCALE, Math.min(1, fit)) * 100) / 100;
}

/** How many boxes stand side by side in `paneWidth` at `scale`. */
export function boxesAcross(paneWidth: number, scale: number): number {
  return Math.max(1, Math.floor(((paneWidth - SCROLLBAR_PX) / scale - 2 * GRAPH_MARGIN + GAP_X) / (BOX_WIDTH + GAP_X)));
}

/** The node the view opens on: the slowest node when there is one, else the root. */
export function focusNode(model: PlanModel) {
  return model.slowest?.kind === 'node' ? model.slowest.node : model.root;
}

/**
 * The opening view of a plan whose unfolded picture is `fullWidth` wide: the fitted scale, and when
 * even that is wider than the pane, siblings beyond what fits folded (one place kept for their group).
 */
export function openingView(model: PlanModel, fullWidth: number, paneWidth: number): OpeningView {
  const graphWidth = fullWidth + 2 * GRAPH_MARGIN;
  const scale = fittedScale(graphWidth, paneWidth);
  const keep = pathToRoot(focusNode(model));
  if (graphWidth * scale <= paneWidth - SCROLLBAR_PX) return { scale, fold: { foldAfter: FOLD_AFTER, keep } };
  const foldAfter = Math.min(FOLD_AFTER, Math.max(1, boxesAcross(paneWidth, scale) - 2));
  return { scale, fold: { foldAfter, keep } };
}

/** The scroll position that centres the focus node's box in the pane (clamped at the start). */
export function scrollToFocus(layout: PlanLayout, model: PlanModel, scale: number, pane: { width: number; height: number }) {
  const id = focusNode(model).id;
  const box = layout.boxes.find((b) => b.kind === 'node' && b.node.id === id);
  if (!box) return { left: 0, top: 0 };
  const centreX = (GRAPH_MARGIN + box.x + BOX_WIDTH / 2) * scale;
  const centreY = (GRAPH_TOP + box.y + BOX_HEIGHT / 2) * scale;
  return { left: Math.max(0, Math.round(centreX - pane.width / 2)), top: Math.max(0, Math.round(centreY - pane.height / 2)) };
}
