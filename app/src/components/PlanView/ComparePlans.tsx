// Two plans of one statement side by side, node against node, the biggest changes first.
import { NativeSelect } from '@mantine/core';
import { useMemo } from 'react';
import { comparePlans, type NodeChange } from '../../lib/plan/planCompare';
import type { TabPlan } from '../../stores/usePlanStore';
import { formatPlanMs } from './planSummary';
import classes from './PlanView.module.css';

/** How many changes the table lists: a 6,000-node plan would freeze it. */
export const LISTED_CHANGES = 200;

function count(n: number): string {
  return Math.round(n).toLocaleString('en-US');
}

function when(plan: TabPlan): string {
  const at = plan.takenAt !== undefined ? new Date(plan.takenAt).toLocaleTimeString() : '';
  return `${plan.mode === 'explain-analyze' ? 'Explain Analyze' : 'Explain'}${at ? ` at ${at}` : ''}`;
}

function signed(value: number, format: (n: number) => string): string {
  if (value === 0) return '±0';
  return `${value > 0 ? '+' : '−'}${format(Math.abs(value))}`;
}

function Pair({ pair, format }: { pair: [number, number]; format: (n: number) => string }) {
  return (
    <>
      <td>{format(pair[0])}</td>
      <td>{format(pair[1])}</td>
      <td className={pair[1] > pair[0] ? classes.worse : pair[1] < pair[0] ? classes.better : undefined}>{signed(pair[1] - pair[0], format)}</td>
    </>
  );
}

function nodeName(item: NodeChange): string {
  if (item.before && item.after) return item.changedType ? `${item.before.title} → ${item.after.title}` : item.after.title;
  return item.before ? `${item.before.title} (gone)` : `${item.after!.title} (new)`;
}

export interface ComparePlansProps {
  /** The plan shown; compared against one of the earlier ones. */
  plan: TabPlan;
  /** Earlier plans of the same statement, the newest first. */
  earlier: TabPlan[];
  chosen: number;
  onChoose: (index: number) => void;
}

export function ComparePlans({ plan, earlier, chosen, onChoose }: ComparePlansProps) {
  const before = earlier[Math.min(chosen, earlier.length - 1)];
  const comparison = useMemo(() => comparePlans(before.model, plan.model), [before, plan]);
  const time = comparison.analyzed ? formatPlanMs : (n: number) => n.toFixed(2);
  const listed = comparison.changes.slice(0, LISTED_CHANGES);
  return (
    <div className={classes.compare} data-testid="plan-compare">
      <div className={classes.compareHead}>
        <span>Before:</span>
        <NativeSelect
          size="xs"
          aria-label="Earlier plan"
          value={String(chosen)}
          onChange={(event) => onChoose(Number(event.currentTarget.value))}
          data={earlier.map((item, i) => ({ value: String(i), label: `${when(item)}, ${formatPlanMs(item.model.totalMs)}` }))}
        />
        <span>After: {`${when(plan)}, ${formatPlanMs(plan.model.totalMs)}`}</span>
        {listed.length < comparison.changes.length && <span className={classes.muted}>{`the ${listed.length} biggest of ${count(comparison.changes.length)} changes`}</span>}
      </div>
      <div className={classes.compareBody}>
        <table className={classes.compareTable}>
          <thead>
            <tr>
              <th rowSpan={2}>Node</th>
              <th colSpan={3}>{comparison.analyzed ? 'Own time' : 'Own estimated cost'}</th>
              <th colSpan={3}>Rows</th>
              <th colSpan={3}>Loops</th>
              <th colSpan={3}>Buffers</th>
            </tr>
            <tr>
              {['time', 'rows', 'loops', 'buffers'].flatMap((what) => [
                <th key={`${what}-before`}>before</th>,
                <th key={`${what}-after`}>after</th>,
                <th key={`${what}-change`}>change</th>,
              ])}
            </tr>
          </thead>
          <tbody>
            {listed.map((item, i) => (
              <tr key={i} data-testid="plan-compare-row">
                <td className={classes.compareNode}>{nodeName(item)}</td>
                <Pair pair={item.self} format={time} />
                <Pair pair={item.rows} format={count} />
                <Pair pair={item.loops} format={count} />
                <Pair pair={item.buffers} format={count} />
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
