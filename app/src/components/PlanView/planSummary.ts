// The texts above the plan picture.
import type { OutsideItem, PlanModel, PlanNode, PlanTrigger } from '../../lib/plan/planTypes';

/** 0.123 ms, 12.3 ms, 123 ms, 1.40 s. */
export function formatPlanMs(ms: number): string {
  if (ms >= 1000) return `${(ms / 1000).toFixed(2)} s`;
  if (ms >= 100) return `${Math.round(ms)} ms`;
  if (ms >= 1) return `${ms.toFixed(1)} ms`;
  return `${ms.toFixed(3)} ms`;
}

export function percentOf(part: number, whole: number): string {
  if (whole <= 0) return '0 %';
  return `${Math.round((part / whole) * 100)} %`;
}

export function triggerTitle(trigger: PlanTrigger): string {
  const what = trigger.constraintName ? `Trigger for constraint ${trigger.constraintName}` : `Trigger ${trigger.name}`;
  return trigger.relation ? `${what} on ${trigger.relation}` : what;
}

/** What an item outside every node is called. */
export function outsideTitle(item: OutsideItem): string {
  switch (item.kind) {
    case 'planning':
      return 'Planning';
    case 'trigger':
      return triggerTitle(item.trigger);
    case 'jit':
      return `JIT (${item.jit.functions} functions)`;
    case 'rest':
      return 'Outside the nodes (executor start-up and shut-down)';
  }
}

/** "Seq Scan on orders: 82 % of 1.40 s", or the node with the highest own estimated cost. */
export function slowestLine(model: PlanModel): string {
  const slowest = model.slowest;
  if (slowest) {
    const title = slowest.kind === 'node' ? slowest.node.title : outsideTitle(slowest);
    return `${title}: ${percentOf(slowest.ms, model.totalMs)} of ${formatPlanMs(model.totalMs)}`;
  }
  let costliest: PlanNode = model.root;
  for (const node of model.nodes) if (node.exclusiveCost > costliest.exclusiveCost) costliest = node;
  return `${costliest.title}: ${percentOf(costliest.exclusiveCost, model.root.totalCost)} of the estimated cost ${model.root.totalCost.toFixed(2)}`;
}

/** Planning and execution times, triggers and JIT, in one line. */
export function timingLine(model: PlanModel): string {
  const parts: string[] = [];
  if (model.planningMs !== undefined) parts.push(`Planning ${formatPlanMs(model.planningMs)}`);
  if (model.executionMs !== undefined) parts.push(`Execution ${formatPlanMs(model.executionMs)}`);
  for (const trigger of model.triggers) parts.push(`${triggerTitle(trigger)} ${formatPlanMs(trigger.timeMs)} (${trigger.calls} calls)`);
  if (model.jit) parts.push(`JIT ${model.jit.functions} functions, ${formatPlanMs(model.jit.totalMs)}`);
  const rest = model.outside.find((item) => item.kind === 'rest');
  if (rest) parts.push(`outside the nodes ${formatPlanMs(rest.ms)} (${percentOf(rest.ms, model.totalMs)})`);
  return parts.join(' · ');
}

export const ROLLED_BACK_NOTE =
  'Ran inside a transaction that was rolled back: its changes are undone. Not undone: sequences it advanced. Not run: deferred constraint triggers, which fire at commit.';
