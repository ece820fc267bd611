// The results area after an Explain: the summary, the picture (or the text plan) and the
// details of the selected node.
import { SegmentedControl } from '@mantine/core';
import { Copy, FileImage, FileText, Maximize, ZoomIn, ZoomOut } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type WheelEvent } from 'react';
import { layoutPlan, type FoldedGroup } from '../../lib/plan/planLayout';
import { planText } from '../../lib/plan/planText';
import { PLAN_PAINTED_MEASURE, PLAN_RECEIVED_MARK, PLAN_SELECTED_MEASURE } from '../../lib/plan/planTiming';
import type { TabPlan } from '../../stores/usePlanStore';
import { Button } from '../ui/Button';
import { GroupDetails, NodeDetails } from './NodeDetails';
import { GRAPH_MARGIN, PlanGraph } from './PlanGraph';
import { download, pngBlob, svgDocument } from './planExport';
import { ROLLED_BACK_NOTE, slowestLine, timingLine } from './planSummary';
import classes from './PlanView.module.css';

const MIN_SCALE = 0.2;
const MAX_SCALE = 2;

function clampScale(scale: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, Math.round(scale * 100) / 100));
}

/** Runs `measure` once the next frame has been painted. */
function afterPaint(measure: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(measure);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/** Performance measures: the plan's arrival to its first paint, and each pick of a node to its paint. */
function usePaintMeasures(model: unknown) {
  const [picked, setPicked] = useState<{ at: number } | null>(null);
  useEffect(
    () =>
      afterPaint(() => {
        if (performance.getEntriesByName(PLAN_RECEIVED_MARK, 'mark').length === 0) return;
        performance.measure(PLAN_PAINTED_MEASURE, PLAN_RECEIVED_MARK);
        performance.clearMarks(PLAN_RECEIVED_MARK);
      }),
    [model],
  );
  useEffect(() => {
    if (!picked) return;
    return afterPaint(() => performance.measure(PLAN_SELECTED_MEASURE, { start: picked.at, end: performance.now() }));
  }, [picked]);
  return useCallback(() => setPicked({ at: performance.now() }), []);
}

export interface PlanViewProps {
  plan: TabPlan;
}

export function PlanView({ plan }: PlanViewProps) {
  const { model } = plan;
  const [view, setView] = useState<'graph' | 'text'>('graph');
  const [collapsed, setCollapsed] = useState<ReadonlySet<number>>(() => new Set());
  const [selected, setSelected] = useState<string | null>(null);
  const [scale, setScale] = useState(1);
  const [note, setNote] = useState<string | null>(null);
  // A new plan starts unfolded, with nothing selected.
  const [shownModel, setShownModel] = useState(model);
  if (shownModel !== model) {
    setShownModel(model);
    setCollapsed(new Set());
    setSelected(null);
  }
  const svgRef = useRef<SVGSVGElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);

  const notePick = usePaintMeasures(model);
  const select = useCallback(
    (key: string) => {
      notePick();
      setSelected(key);
    },
    [notePick],
  );
  const layout = useMemo(() => layoutPlan(model, collapsed), [model, collapsed]);
  const text = useMemo(() => (view === 'text' ? planText(model) : ''), [model, view]);

  const toggle = useCallback((id: number) => {
    setCollapsed((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);

  const selectedNode = selected !== null && /^\d+$/.test(selected) ? model.nodes[Number(selected)] : undefined;
  const selectedGroup = useMemo<FoldedGroup | undefined>(() => {
    for (const box of layout.boxes) if (box.kind === 'group' && box.group.key === selected) return box.group;
    return undefined;
  }, [layout, selected]);

  const fit = () => {
    const area = canvasRef.current;
    if (!area || area.clientWidth === 0) return;
    setScale(clampScale(Math.min(1, area.clientWidth / (layout.width + 2 * GRAPH_MARGIN))));
  };

  const onWheel = (event: WheelEvent) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    setScale((current) => clampScale(current * (event.deltaY < 0 ? 1.1 : 1 / 1.1)));
  };

  const flash = (message: string) => {
    setNote(message);
    setTimeout(() => setNote(null), 2000);
  };

  const copy = (content: string, what: string) => {
    navigator.clipboard.writeText(content).then(
      () => flash(`${what} copied`),
      () => flash(`Could not copy the ${what.toLowerCase()}`),
    );
  };

  const save = async (format: 'svg' | 'png') => {
    const svg = svgRef.current;
    if (!svg) return;
    const document = svgDocument(svg);
    try {
      const blob = format === 'svg' ? new Blob([document], { type: 'image/svg+xml' }) : await pngBlob(document, svg.viewBox.baseVal.width, svg.viewBox.baseVal.height);
      download(blob, `plan.${format}`);
    } catch (failure) {
      flash(failure instanceof Error ? failure.message : 'The picture could not be saved');
    }
  };

  const timing = timingLine(model);
  return (
    <div className={classes.root} data-testid="plan-view">
      <div className={classes.summary}>
        <span className={classes.slowest} data-testid="plan-summary">
          {slowestLine(model)}
        </span>
        {timing && <span className={classes.muted}>{timing}</span>}
        {plan.rolledBack && <span className={classes.note}>{ROLLED_BACK_NOTE}</span>}
      </div>
      <div className={classes.toolbar}>
        <SegmentedControl
          size="xs"
          value={view}
          onChange={(value) => setView(value as 'graph' | 'text')}
          data={[
            { label: 'Plan', value: 'graph' },
            { label: 'Text', value: 'text' },
          ]}
        />
        {view === 'graph' && (
          <>
            <Button size="xs" variant="ghost" aria-label="Zoom out" icon={<ZoomOut size={14} />} onClick={() => setScale((s) => clampScale(s / 1.25))} />
            <span className={classes.muted}>{Math.round(scale * 100)} %</span>
            <Button size="xs" variant="ghost" aria-label="Zoom in" icon={<ZoomIn size={14} />} onClick={() => setScale((s) => clampScale(s * 1.25))} />
            <Button size="xs" variant="ghost" aria-label="Fit to width" icon={<Maximize size={14} />} onClick={fit} />
          </>
        )}
        <Button size="xs" variant="ghost" icon={<Copy size={14} />} onClick={() => copy(JSON.stringify([model.source], null, 2), 'JSON')}>
          Copy JSON
        </Button>
        <Button size="xs" variant="ghost" icon={<FileText size={14} />} onClick={() => copy(planText(model), 'Text')}>
          Copy text
        </Button>
        {view === 'graph' && (
          <>
            <Button size="xs" variant="ghost" icon={<FileImage size={14} />} onClick={() => void save('svg')}>
              Save SVG
            </Button>
            <Button size="xs" variant="ghost" icon={<FileImage size={14} />} onClick={() => void save('png')}>
              Save PNG
            </Button>
          </>
        )}
        {note && <span className={classes.muted}>{note}</span>}
      </div>
      <div className={classes.body}>
        {view === 'text' ? (
          <pre className={classes.text} data-testid="plan-text">
            {text}
          </pre>
        ) : (
          <div className={classes.canvas} ref={canvasRef} onWheel={onWheel}>
            <PlanGraph model={model} layout={layout} scale={scale} selected={selected} onSelect={select} onToggle={toggle} svgRef={svgRef} />
          </div>
        )}
        {selectedNode && <NodeDetails node={selectedNode} model={model} />}
        {!selectedNode && selectedGroup && <GroupDetails group={selectedGroup} model={model} />}
      </div>
    </div>
  );
}
