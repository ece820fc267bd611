// The results area after an Explain: the summary, the picture (or the text plan) and the
// details of the selected node.
import { SegmentedControl } from '@mantine/core';
import { Copy, FileImage, FileText, GitCompare, Maximize, UnfoldHorizontal, ZoomIn, ZoomOut } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type WheelEvent } from 'react';
import { FOLD_AFTER, layoutPlan, type FoldedGroup, type FoldRule } from '../../lib/plan/planLayout';
import { planText } from '../../lib/plan/planText';
import { PLAN_PAINTED_MEASURE, PLAN_RECEIVED_MARK, PLAN_SELECTED_MEASURE } from '../../lib/plan/planTiming';
import type { TabPlan } from '../../stores/usePlanStore';
import { Button } from '../ui/Button';
import { ComparePlans } from './ComparePlans';
import { GroupDetails, NodeDetails } from './NodeDetails';
import { PlanGraph } from './PlanGraph';
import { download, pngBlob, svgDocument } from './planExport';
import { openingView, scrollToFocus } from './planFit';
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
  /** Earlier plans of the same statement, the newest first: "Compare" sets one beside this one. */
  earlier?: TabPlan[];
}

export function PlanView({ plan, earlier = [] }: PlanViewProps) {
  const { model } = plan;
  const [view, setView] = useState<'graph' | 'text'>('graph');
  const [comparing, setComparing] = useState(false);
  const [compareWith, setCompareWith] = useState(0);
  const [collapsed, setCollapsed] = useState<ReadonlySet<number>>(() => new Set());
  const [selected, setSelected] = useState<string | null>(null);
  const [scale, setScale] = useState(1);
  const [note, setNote] = useState<string | null>(null);
  const [fold, setFold] = useState<FoldRule | undefined>(undefined);
  // A new plan starts with nothing collapsed or selected, and opens fitted again.
  const [shownModel, setShownModel] = useState(model);
  const [fitPending, setFitPending] = useState(true);
  if (shownModel !== model) {
    setShownModel(model);
    setCollapsed(new Set());
    setSelected(null);
    setFold(undefined);
    setFitPending(true);
    setCompareWith(0);
  }
  const compareShown = comparing && earlier.length > 0;
  const svgRef = useRef<SVGSVGElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  const scrollPending = useRef(false);
  const following = useRef(false);

  const notePick = usePaintMeasures(model);
  const select = useCallback(
    (key: string) => {
      notePick();
      setSelected(key);
    },
    [notePick],
  );
  const layout = useMemo(() => layoutPlan(model, collapsed, fold), [model, collapsed, fold]);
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

  // Fitting: a legible scale, siblings that do not fit folded, then the slowest node scrolled into
  // view once the folded picture is drawn.
  const fit = useCallback(() => {
    const area = canvasRef.current;
    if (!area || area.clientWidth === 0) return;
    const unfolded = layoutPlan(model, collapsed);
    const opening = openingView(model, unfolded.width, area.clientWidth);
    setScale(opening.scale);
    setFold(opening.fold);
    scrollPending.current = true;
    following.current = true;
  }, [model, collapsed]);

  useLayoutEffect(() => {
    if (!fitPending || view !== 'graph') return;
    setFitPending(false);
    fit();
  }, [fitPending, view, fit]);

  const showFocus = useCallback(() => {
    const area = canvasRef.current;
    if (!area) return;
    const { left, top } = scrollToFocus(layout, model, scale, { width: area.clientWidth, height: area.clientHeight });
    area.scrollLeft = left;
    area.scrollTop = top;
  }, [layout, model, scale]);

  useLayoutEffect(() => {
    if (!scrollPending.current) return;
    scrollPending.current = false;
    showFocus();
  }, [showFocus]);

  // Until the user moves the picture, the focus node stays in view while the pane settles (the
  // log panel or the summary's notes change its height after the plan opened).
  useEffect(() => {
    const area = canvasRef.current;
    if (!area || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (following.current) showFocus();
    });
    observer.observe(area);
    return () => observer.disconnect();
  }, [showFocus, view]);
  const stopFollowing = () => {
    following.current = false;
  };

  const folded = fold !== undefined && fold.foldAfter < FOLD_AFTER;

  const onWheel = (event: WheelEvent) => {
    stopFollowing();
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
          onChange={(value) => {
            setView(value as 'graph' | 'text');
            setComparing(false);
          }}
          data={[
            { label: 'Plan', value: 'graph' },
            { label: 'Text', value: 'text' },
          ]}
        />
        {earlier.length > 0 && (
          <Button size="xs" variant={compareShown ? 'secondary' : 'ghost'} icon={<GitCompare size={14} />} aria-pressed={compareShown} onClick={() => setComparing(!compareShown)}>
            Compare
          </Button>
        )}
        {view === 'graph' && !compareShown && (
          <>
            <Button size="xs" variant="ghost" aria-label="Zoom out" icon={<ZoomOut size={14} />} onClick={() => {
                stopFollowing();
                setScale((s) => clampScale(s / 1.25));
              }} />
            <span className={classes.muted}>{Math.round(scale * 100)} %</span>
            <Button size="xs" variant="ghost" aria-label="Zoom in" icon={<ZoomIn size={14} />} onClick={() => {
                stopFollowing();
                setScale((s) => clampScale(s * 1.25));
              }} />
            <Button size="xs" variant="ghost" aria-label="Fit to pane" icon={<Maximize size={14} />} onClick={fit} />
            {folded && (
              <Button size="xs" variant="ghost" icon={<UnfoldHorizontal size={14} />} onClick={() => setFold(undefined)}>
                Show all nodes
              </Button>
            )}
          </>
        )}
        <Button size="xs" variant="ghost" icon={<Copy size={14} />} onClick={() => copy(JSON.stringify([model.source], null, 2), 'JSON')}>
          Copy JSON
        </Button>
        <Button size="xs" variant="ghost" icon={<FileText size={14} />} onClick={() => copy(planText(model), 'Text')}>
          Copy text
        </Button>
        {view === 'graph' && !compareShown && (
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
        {compareShown ? (
          <ComparePlans plan={plan} earlier={earlier} chosen={compareWith} onChoose={setCompareWith} />
        ) : view === 'text' ? (
          <pre className={classes.text} data-testid="plan-text">
            {text}
          </pre>
        ) : (
          <div className={classes.canvas} ref={canvasRef} onWheel={onWheel} onPointerDown={stopFollowing} onKeyDown={stopFollowing}>
            <PlanGraph model={model} layout={layout} scale={scale} selected={selected} onSelect={select} onToggle={toggle} svgRef={svgRef} />
          </div>
        )}
        {!compareShown && selectedNode && <NodeDetails node={selectedNode} model={model} />}
        {!compareShown && !selectedNode && selectedGroup && <GroupDetails group={selectedGroup} model={model} />}
      </div>
    </div>
  );
}
