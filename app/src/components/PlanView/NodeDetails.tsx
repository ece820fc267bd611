// Every field of the selected node (or folded group), beside the picture.
import { memberName, slowestMembers, type FoldedGroup } from '../../lib/plan/planLayout';
import { nodeFacts } from '../../lib/plan/planFacts';
import type { Misestimate, PlanModel, PlanNode } from '../../lib/plan/planTypes';
import { formatPlanMs } from './planSummary';
import classes from './PlanView.module.css';

function count(n: number): string {
  return n.toLocaleString('en-US');
}

function fieldText(value: unknown): string {
  if (Array.isArray(value) && value.every((item) => typeof item !== 'object')) return value.join(', ');
  if (typeof value === 'object' && value !== null) return JSON.stringify(value, null, 2);
  return String(value);
}

function Fields({ rows }: { rows: Array<[string, string]> }) {
  return (
    <dl className={classes.fields}>
      {rows.map(([name, value], i) => (
        <div key={`${i}:${name}`} className={classes.field}>
          <dt>{name}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function misestimateText(misestimate: Misestimate): string {
  const way = misestimate.direction === 'under' ? 'more' : 'fewer';
  return `${count(Math.round(misestimate.factor))}× ${way} rows than estimated`;
}

function timeRows(node: PlanNode, model: PlanModel): Array<[string, string]> {
  if (!model.analyzed) return [['Own estimated cost', node.exclusiveCost.toFixed(2)]];
  if (!node.executed) return [['Executed', 'never']];
  const rows: Array<[string, string]> = [
    ['Own time', `${formatPlanMs(node.exclusiveMs)} (± ${formatPlanMs(node.exclusiveErrorMs)} from rounding)`],
    ['Total time', formatPlanMs(node.inclusiveMs)],
  ];
  if (node.parallel) {
    rows.push(['Own CPU time', `${formatPlanMs(node.exclusiveCpuMs)} over ${node.processes} processes`]);
    rows.push(['CPU time', formatPlanMs(node.cpuMs)]);
  }
  if (node.misestimate) rows.push(['Estimate', misestimateText(node.misestimate)]);
  return rows;
}

export function NodeDetails({ node, model }: { node: PlanNode; model: PlanModel }) {
  const raw = Object.entries(node.raw)
    .filter(([key]) => key !== 'Plans')
    .map(([key, value]): [string, string] => [key, fieldText(value)]);
  const facts = nodeFacts(node, model.analyzed)
    .filter((fact) => fact.kind !== 'never-executed')
    .map((fact): [string, string] => [fact.warn ? 'Look at' : 'Note', fact.text]);
  return (
    <div className={classes.details} data-testid="plan-node-details">
      <h3 className={classes.detailsTitle}>{node.title}</h3>
      <Fields rows={timeRows(node, model)} />
      {facts.length > 0 && <Fields rows={facts} />}
      <Fields rows={raw} />
    </div>
  );
}

/** How many members a folded group's details list: thousands would freeze the panel. */
export const LISTED_MEMBERS = 50;

export function GroupDetails({ group, model }: { group: FoldedGroup; model: PlanModel }) {
  const listed = slowestMembers(group, model.analyzed, LISTED_MEMBERS);
  const what = model.analyzed ? 'Slowest' : 'Costliest';
  const heading = listed.length < group.members.length ? `${what} ${listed.length} of ${count(group.members.length)}` : what;
  const memberLine = (member: PlanNode) => `${memberName(member)}  ${model.analyzed ? formatPlanMs(member.inclusiveMs) : member.totalCost.toFixed(2)}`;
  return (
    <div className={classes.details} data-testid="plan-node-details">
      <h3 className={classes.detailsTitle}>
        {count(group.members.length)} more {group.members[0].nodeType}
      </h3>
      <Fields
        rows={[
          ['Total time', formatPlanMs(group.inclusiveMs)],
          ['Own time of their nodes', formatPlanMs(group.exclusiveMs)],
          [heading, listed.map(memberLine).join('\n')],
        ]}
      />
    </div>
  );
}
