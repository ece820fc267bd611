// The plan as a picture: one box per node (or folded group), lines from parent to child.
// Colours and fonts are attributes, so a saved SVG looks the same outside the window.
import { memo, useCallback, type Ref } from 'react';
import { BOX_HEIGHT, BOX_WIDTH, memberName, type FoldedGroup, type PlanLayout } from '../../lib/plan/planLayout';
import { nodeFacts } from '../../lib/plan/planFacts';
import type { PlanModel, PlanNode } from '../../lib/plan/planTypes';
import { formatPlanMs, percentOf } from './planSummary';

const FONT = 'ui-sans-serif, system-ui, sans-serif';
const TEXT = '#e6e6e6';
const MUTED = '#9aa0a6';
const WARN = '#f0b429';
const SLOW = '#ff6b6b';
const PAD = 8;
/** Fact lines on a box, below its figures. */
const FACT_LINES = 2;
export const GRAPH_MARGIN = 12;
/** The top margin: room for a subplan's name above the first row. */
export const GRAPH_TOP = GRAPH_MARGIN + 10;

/** Background of a box by its share of the run: grey through amber to red. */
function heat(share: number): string {
  const s = Math.max(0, Math.min(1, share));
  const hue = 40 - 40 * s;
  return `hsl(${hue}, ${Math.round(20 + 60 * s)}%, ${Math.round(20 + 12 * s)}%)`;
}

function cut(text: string, chars: number): string {
  return text.length > chars ? `${text.slice(0, chars - 1)}…` : text;
}

function count(n: number): string {
  return Math.round(n).toLocaleString('en-US');
}

interface NodeBoxProps {
  node: PlanNode;
  x: number;
  y: number;
  totalMs: number;
  analyzed: boolean;
  selected: boolean;
  slowest: boolean;
  hiddenChildren: number;
  onSelect: (id: number) => void;
  onToggle: (id: number) => void;
}

const NodeBox = memo(function NodeBox({ node, x, y, totalMs, analyzed, selected, slowest, hiddenChildren, onSelect, onToggle }: NodeBoxProps) {
  const share = analyzed && totalMs > 0 ? node.exclusiveMs / totalMs : 0;
  const lines: string[] = [];
  if (analyzed) {
    lines.push(node.executed ? `rows ${count(node.actualRows)} (est ${count(node.planRows)}) × ${count(node.loops)} loops` : 'never executed');
    if (node.executed) {
      const self = node.parallel
        ? `self ${formatPlanMs(node.exclusiveMs)} wall, ${formatPlanMs(node.exclusiveCpuMs)} CPU/${node.processes}`
        : `self ${formatPlanMs(node.exclusiveMs)} · ${percentOf(node.exclusiveMs, totalMs)}`;
      lines.push(self);
      lines.push(`total ${formatPlanMs(node.inclusiveMs)}`);
    }
  } else {
    lines.push(`est rows ${count(node.planRows)} · cost ${node.totalCost.toFixed(2)}`);
  }
  if (node.buffers && (node.buffers.sharedHit || node.buffers.sharedRead)) {
    lines.push(`buffers hit ${count(node.buffers.sharedHit)} read ${count(node.buffers.sharedRead)}`);
  }
  const facts = nodeFacts(node, analyzed).filter((fact) => fact.kind !== 'never-executed');
  const factTop = 36 + Math.min(lines.length, 4) * 15;
  const stroke = selected ? '#4dabf7' : slowest ? SLOW : '#555b61';
  return (
    <g
      transform={`translate(${x},${y})`}
      data-node-id={node.id}
      data-slowest={slowest || undefined}
      role="button"
      aria-label={node.title}
      aria-pressed={selected}
      style={{ cursor: 'pointer' }}
      onClick={() => onSelect(node.id)}
    >
      <title>{node.subplanName ? `${node.subplanName}: ${node.title}` : node.title}</title>
      <rect width={BOX_WIDTH} height={BOX_HEIGHT} rx={6} fill={heat(share)} stroke={stroke} strokeWidth={selected || slowest ? 2.5 : 1} />
      <rect width={Math.max(2, BOX_WIDTH * share)} height={4} y={BOX_HEIGHT - 4} fill={SLOW} />
      {node.subplanName && (
        <text x={PAD} y={-4} fontSize={10} fill={MUTED} fontFamily={FONT}>
          {cut(node.subplanName, 34)}
        </text>
      )}
      <text x={PAD} y={18} fontSize={12} fontWeight="bold" fill={TEXT} fontFamily={FONT}>
        {cut(node.title, node.misestimate ? 24 : 30)}
      </text>
      {node.misestimate && (
        <text x={BOX_WIDTH - PAD} y={18} fontSize={11} textAnchor="end" fill={WARN} fontFamily={FONT} data-misestimate>
          {`${node.misestimate.direction === 'under' ? '▲' : '▼'}${Math.round(node.misestimate.factor)}×`}
        </text>
      )}
      {lines.slice(0, 4).map((line, i) => (
        <text key={i} x={PAD} y={36 + i * 15} fontSize={11} fill={i === 1 && analyzed ? TEXT : MUTED} fontFamily={FONT}>
          {cut(line, 36)}
        </text>
      ))}
      {facts.slice(0, FACT_LINES).map((fact, i) => (
        <text key={fact.kind} x={PAD} y={factTop + i * 15} fontSize={11} fill={fact.warn ? WARN : MUTED} fontFamily={FONT} data-fact={fact.kind}>
          <title>{fact.text}</title>
          {cut(i === FACT_LINES - 1 && facts.length > FACT_LINES ? facts.slice(i).map((more) => more.text).join(' · ') : fact.text, 36)}
        </text>
      ))}
      {node.children.length > 0 && (
        <g
          transform={`translate(${BOX_WIDTH / 2},${BOX_HEIGHT})`}
          role="button"
          aria-label={hiddenChildren ? `Expand ${node.title}` : `Collapse ${node.title}`}
          onClick={(event) => {
            event.stopPropagation();
            onToggle(node.id);
          }}
        >
          <circle r={7} fill="#2b2f33" stroke="#777" />
          <text y={4} fontSize={11} textAnchor="middle" fill={TEXT} fontFamily={FONT}>
            {hiddenChildren ? '+' : '−'}
          </text>
        </g>
      )}
    </g>
  );
});

function GroupBox({ group, x, y, selected, onSelect }: { group: FoldedGroup; x: number; y: number; selected: boolean; onSelect: (key: string) => void }) {
  const first = group.members[0];
  return (
    <g
      transform={`translate(${x},${y})`}
      data-group-key={group.key}
      role="button"
      aria-label={`${count(group.members.length)} more ${first.nodeType}`}
      aria-pressed={selected}
      style={{ cursor: 'pointer' }}
      onClick={() => onSelect(group.key)}
    >
      <rect width={BOX_WIDTH} height={BOX_HEIGHT} rx={6} fill="#262a2e" stroke={selected ? '#4dabf7' : '#777'} strokeDasharray="5 3" />
      <text x={PAD} y={18} fontSize={12} fontWeight="bold" fill={TEXT} fontFamily={FONT}>
        {cut(`${count(group.members.length)} more ${first.nodeType}`, 30)}
      </text>
      <text x={PAD} y={36} fontSize={11} fill={MUTED} fontFamily={FONT}>
        {cut(`${memberName(first)} … ${memberName(group.members[group.members.length - 1])}`, 36)}
      </text>
      <text x={PAD} y={51} fontSize={11} fill={TEXT} fontFamily={FONT}>
        {`total ${formatPlanMs(group.inclusiveMs)}`}
      </text>
    </g>
  );
}

export interface PlanGraphProps {
  model: PlanModel;
  layout: PlanLayout;
  scale: number;
  selected: string | null;
  onSelect: (key: string) => void;
  onToggle: (id: number) => void;
  svgRef?: Ref<SVGSVGElement>;
}

/** Selection keys: a node's id as text, or a folded group's key. */
export function PlanGraph({ model, layout, scale, selected, onSelect, onToggle, svgRef }: PlanGraphProps) {
  const width = layout.width + 2 * GRAPH_MARGIN;
  const height = layout.height + 2 * GRAPH_MARGIN + 10;
  const slowestId = model.slowest?.kind === 'node' ? model.slowest.node.id : -1;
  const selectNode = useCallback((id: number) => onSelect(String(id)), [onSelect]);
  return (
    <svg ref={svgRef} width={width * scale} height={height * scale} viewBox={`0 0 ${width} ${height}`} data-testid="plan-graph">
      <rect width={width} height={height} fill="#1a1b1e" />
      <g transform={`translate(${GRAPH_MARGIN},${GRAPH_TOP})`}>
        {layout.edges.map(([from, to]) => {
          const a = layout.boxes[from];
          const b = layout.boxes[to];
          const x1 = a.x + BOX_WIDTH / 2;
          const y1 = a.y + BOX_HEIGHT;
          const x2 = b.x + BOX_WIDTH / 2;
          const y2 = b.y;
          const mid = (y1 + y2) / 2;
          return <path key={`${from}-${to}`} d={`M${x1},${y1} C${x1},${mid} ${x2},${mid} ${x2},${y2}`} stroke="#666" fill="none" />;
        })}
        {layout.boxes.map((box) =>
          box.kind === 'node' ? (
            <NodeBox
              key={box.node.id}
              node={box.node}
              x={box.x}
              y={box.y}
              totalMs={model.totalMs}
              analyzed={model.analyzed}
              selected={selected === String(box.node.id)}
              slowest={box.node.id === slowestId}
              hiddenChildren={box.hiddenChildren}
              onSelect={selectNode}
              onToggle={onToggle}
            />
          ) : (
            <GroupBox key={box.group.key} group={box.group} x={box.x} y={box.y} selected={selected === box.group.key} onSelect={onSelect} />
          ),
        )}
      </g>
    </svg>
  );
}
