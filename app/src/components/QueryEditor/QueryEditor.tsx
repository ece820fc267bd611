import { Box, Text } from '@mantine/core';
import { lazy, Suspense, useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { ExecuteQueryResponse } from '../../api';
import type { ExplainMode } from '../../lib/plan/explainStatement';
import type { TabPlan } from '../../stores/usePlanStore';
import { formatSql } from '../../lib/sql/formatSql';
import { statementAt } from '../../lib/sql/splitStatements';
import { useScriptRunStore } from '../../stores/useScriptRunStore';
import { useSchemaCacheStore } from '../../stores/useSchemaCacheStore';
import { LockWaitNote } from '../LockWait/LockWaitNote';
import { useLockWait } from '../LockWait/useLockWait';
import type { EditorHandle } from './editorHandle';
import { EditorToolbar } from './EditorToolbar';
import type { ConnectionInfo } from './runQuery';
import { useEditorText } from './useEditorText';
import { useQueryRun } from './useQueryRun';
import { useSchemaSnapshot } from './useSchemaSnapshot';

// Monaco is big: it lives in its own chunk and is mounted after the editor's first frame.
const SqlEditorSurface = lazy(() => import('./SqlEditorSurface'));

export interface QueryEditorProps {
  /** The tab the editor belongs to; its run state is kept under this id. */
  tabId: string;
  serverId?: string;
  /** The tab's database (undefined: the server's default); `connectionInfo` names it. */
  database?: string;
  /** Offered to switch the tab to another database of its server; without it no switch is shown. */
  onSwitchDatabase?: (database: string) => void;
  queryId?: string;
  connectionInfo?: ConnectionInfo;
  onResult: (response: ExecuteQueryResponse) => void;
  /** Receives the message of a failed run. */
  onError?: (message: string) => void;
  /** Told when a run was cancelled (the tab then shows no rows of an earlier run). */
  onCancelled?: () => void;
  onHistoryClick?: () => void;
  /** Receives, once, the operation that replaces the editor text. */
  onSqlChange?: (setText: (text: string) => void) => void;
  /** Receives the plan of an Explain or Explain Analyze; without it the editor offers neither. */
  onPlan?: (plan: TabPlan) => void;
}

function useAfterFirstFrame(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setReady(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  return ready;
}

export function QueryEditor({ tabId, serverId, database, onSwitchDatabase, queryId, connectionInfo, onResult, onError, onCancelled, onHistoryClick, onSqlChange, onPlan }: QueryEditorProps) {
  const { text, setText } = useEditorText(serverId, queryId);
  const { running, executionId, error, transactionStatus, setError, run, cancel } = useQueryRun({ tabId, serverId, database, connectionInfo, onResult, onError, onCancelled, onPlan });
  const lockWait = useLockWait(running ? executionId : null);
  // The selected text runs alone; with nothing selected, the whole text does (Run, Ctrl+Shift+Enter)
  // or the statement at the cursor (Ctrl+Enter).
  const handle = useRef<EditorHandle | null>(null);
  const onEditorHandle = useCallback((next: EditorHandle) => {
    handle.current = next;
  }, []);
  const selected = () => {
    const selection = handle.current?.selection();
    return selection && selection.text.trim() ? selection : null;
  };
  const runText = (mode?: ExplainMode) => {
    if (mode && !onPlan) return;
    const selection = selected();
    if (selection) void run(selection.text, mode, { baseOffset: selection.start, editorText: text });
    else void run(text, mode);
  };
  const runWhole = () => void run(text);
  const runStatementAtCursor = () => {
    if (selected() || !handle.current) {
      runText(); // without the editor surface (still loading) the whole text runs
      return;
    }
    const span = statementAt(text, handle.current.cursor());
    if (!span) return;
    handle.current.flash(span.start, span.end);
    void run(text.slice(span.start, span.end), undefined, { baseOffset: span.start, editorText: text });
  };
  // The failure of the tab's last run, marked where the server points.
  const scriptRun = useScriptRunStore((state) => state.runs[tabId]);
  useEffect(() => {
    const failed = scriptRun?.failedStatement === undefined ? undefined : scriptRun.statements[scriptRun.failedStatement];
    const at = scriptRun?.errorAt;
    handle.current?.markError(failed && at ? { offset: at.offset, message: failed.error ?? 'Statement failed' } : null);
  }, [scriptRun]);
  const schemaLoading = useSchemaCacheStore((state) => state.isLoading);
  const lastRefreshed = useSchemaCacheStore((state) => state.lastRefreshed);
  const schemaProgress = useSchemaCacheStore((state) => state.progress);
  const surfaceReady = useAfterFirstFrame();
  useSchemaSnapshot(serverId, connectionInfo, database);

  const handedOver = useRef(false);
  useEffect(() => {
    if (handedOver.current || !onSqlChange) return;
    handedOver.current = true;
    onSqlChange(setText);
  }, [onSqlChange, setText]);

  const format = () => {
    try {
      const formatted = formatSql(text);
      if (!formatted) return;
      setText(formatted);
      setError(null);
    } catch (failure) {
      setError(`Format error: ${failure instanceof Error ? failure.message : 'Failed to format SQL'}`);
    }
  };

  // Capture phase: Monaco handles (and stops) these keys itself otherwise.
  const handleKeyDown = (event: KeyboardEvent) => {
    const command = event.ctrlKey || event.metaKey;
    if (event.key === 'Enter' && command) {
      event.preventDefault();
      event.stopPropagation();
      if (event.shiftKey) runWhole();
      else runStatementAtCursor();
    } else if (command && !event.altKey && (event.key === 'e' || event.key === 'E')) {
      event.preventDefault();
      event.stopPropagation();
      runText(event.shiftKey ? 'explain-analyze' : 'explain');
    } else if (event.altKey && event.shiftKey && event.key === 'F') {
      event.preventDefault();
      event.stopPropagation();
      format();
    }
  };

  return (
    <Box onKeyDownCapture={handleKeyDown} style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      <EditorToolbar
        running={running}
        hasText={text.trim() !== ''}
        transactionStatus={transactionStatus}
        serverId={serverId}
        database={connectionInfo?.database}
        onSwitchDatabase={onSwitchDatabase}
        schemaLoading={schemaLoading}
        lastRefreshed={lastRefreshed}
        schemaProgress={schemaProgress}
        onRun={() => runText()}
        onExplain={onPlan && (() => runText('explain'))}
        onExplainAnalyze={onPlan && (() => runText('explain-analyze'))}
        onCancel={() => void cancel()}
        onRefreshSchema={() => void useSchemaCacheStore.getState().refreshSchema()}
        onFormat={format}
        onHistoryClick={onHistoryClick}
      />
      <LockWaitNote wait={lockWait} />
      <Box style={{ flex: 1, minHeight: 0 }} data-testid="sql-editor">
        {surfaceReady && (
          <Suspense fallback={<Text size="sm" c="dimmed" p="md">Loading editor…</Text>}>
            <SqlEditorSurface value={text} onChange={setText} onEditorHandle={onEditorHandle} />
          </Suspense>
        )}
      </Box>
      {error && (
        <Box
          role="alert"
          px="sm"
          py={6}
          style={{ color: 'var(--color-error)', background: 'color-mix(in srgb, var(--color-error) 12%, transparent)', fontSize: 13 }}
        >
          ⚠ {error}
        </Box>
      )}
    </Box>
  );
}
