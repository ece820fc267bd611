import { Box, Center, Text } from '@mantine/core';
import { useCallback, useMemo } from 'react';
import type { ExecuteQueryResponse } from '../../api';
import { labelledFailure } from '../../lib/failureText';
import { sameStatement } from '../../lib/plan/planCompare';
import { usePlanStore, type TabPlan } from '../../stores/usePlanStore';
import { useScriptRunStore } from '../../stores/useScriptRunStore';
import { useServerStore } from '../../stores/useServerStore';
import { switchTabDatabase } from '../../stores/tabSessions';
import { useTabStore, type TabOf } from '../../stores/useTabStore';
import { PlanView, QueryEditor, QueryHistoryPanel, QueryResults, ScriptResults, StatementNotices, type ConnectionInfo } from './views';
import classes from './AppShell.module.css';

export interface QueryPaneProps {
  tab: TabOf<'query'>;
  historyOpen: boolean;
  setHistoryOpen: (open: boolean) => void;
  /** Holds the editor's text setter once the editor has handed it over. */
  sqlSetter: { current: ((sql: string) => void) | null };
}

function tabIsOpen(tabId: string): boolean {
  return useTabStore.getState().tabs.some((tab) => tab.id === tabId);
}

/** Editor above; history, results, the last error or a hint below. */
export function QueryPane({ tab, historyOpen, setHistoryOpen, sqlSetter }: QueryPaneProps) {
  const server = useServerStore((state) => state.servers.find((s) => s.id === tab.serverId));
  const data = useTabStore((state) => state.queryData[tab.id]);
  const plan = usePlanStore((state) => state.plans[tab.id]);
  const history = usePlanStore((state) => state.history[tab.id]);
  const earlier = useMemo(() => (plan && history ? history.filter((item) => item !== plan && sameStatement(item.statement, plan.statement)) : []), [plan, history]);
  const script = useScriptRunStore((state) => state.runs[tab.id]);

  // The tab's own database when it has one, else the server's default one.
  const connectionInfo = useMemo<ConnectionInfo | undefined>(
    () =>
      server && { host: server.host, port: server.port, database: tab.database ?? server.database, username: server.username },
    [server, tab.database],
  );
  const onSwitchDatabase = useCallback((database: string) => void switchTabDatabase(tab, database), [tab]);

  // Bound to this pane's tab: a run's outcome lands on the tab that started it, even when the
  // user has switched to another tab meanwhile; a tab closed meanwhile gets nothing.
  const onResult = useCallback(
    (response: ExecuteQueryResponse, sql?: string) => {
      const store = useTabStore.getState();
      if (!tabIsOpen(tab.id)) return;
      usePlanStore.getState().clearPlan(tab.id);
      if (response.result) {
        store.setQueryResults(tab.id, response.result, response.executionTimeMs, sql);
        if (store.activeTabId === tab.id) setHistoryOpen(false);
      } else if (response.error !== undefined) {
        store.setQueryError(tab.id, response.error);
      }
    },
    [tab.id, setHistoryOpen],
  );

  // A plan replaces what the results area showed, until the next run.
  const onPlan = useCallback(
    (next: TabPlan) => {
      if (!tabIsOpen(tab.id)) return;
      usePlanStore.getState().setPlan(tab.id, next);
      if (useTabStore.getState().activeTabId === tab.id) setHistoryOpen(false);
    },
    [tab.id, setHistoryOpen],
  );

  const onError = useCallback(
    (message: string) => {
      if (!tabIsOpen(tab.id)) return;
      usePlanStore.getState().clearPlan(tab.id);
      useTabStore.getState().setQueryError(tab.id, message);
    },
    [tab.id],
  );

  const onCancelled = useCallback(() => {
    if (!tabIsOpen(tab.id)) return;
    usePlanStore.getState().clearPlan(tab.id);
    useTabStore.getState().setQueryCancelled(tab.id);
  }, [tab.id]);

  const onSqlChange = useCallback(
    (setSql: (sql: string) => void) => {
      sqlSetter.current = setSql;
    },
    [sqlSetter],
  );

  const lower = () => {
    if (historyOpen) {
      return (
        <QueryHistoryPanel
          serverId={tab.serverId}
          onSelectQuery={(sql) => {
            sqlSetter.current?.(sql);
            setHistoryOpen(false);
          }}
          onClose={() => setHistoryOpen(false)}
        />
      );
    }
    if (plan) return <PlanView plan={plan} earlier={earlier} />;
    // A text of several statements: each one's outcome, in order.
    if (script && script.statements.length > 1) {
      return <ScriptResults run={script} owner={tab.serverId ? { tabId: tab.id, serverId: tab.serverId } : undefined} />;
    }
    if (data?.results) {
      const exportFrom = data.sql !== undefined && tab.serverId ? { owner: tab.id, serverId: tab.serverId, database: tab.database, sql: data.sql } : undefined;
      const results = (
        <QueryResults
          result={data.results}
          executionTimeMs={data.executionTimeMs}
          executedAt={data.executedAt}
          exportFrom={exportFrom}
        />
      );
      const only = script?.statements[0];
      if (!only || only.notices.length === 0) return results;
      return (
        <div className={classes.withNotices}>
          <StatementNotices statement={only} />
          <div className={classes.withNoticesRows}>{results}</div>
        </div>
      );
    }
    if (data?.cancelled) {
      return (
        <Center h="100%">
          <Text c="dimmed">Query cancelled: no rows to show</Text>
        </Center>
      );
    }
    if (data?.error !== undefined) {
      return (
        <Center h="100%" p="md">
          <Text className={classes.queryError} maw={600}>
            {labelledFailure(data.error)}
          </Text>
        </Center>
      );
    }
    return (
      <Center h="100%">
        <Text c="dimmed">Run a query to see results</Text>
      </Center>
    );
  };

  return (
    <div className={classes.queryPane}>
      <Box className={classes.editorPane}>
        <QueryEditor
          tabId={tab.id}
          serverId={tab.serverId}
          database={tab.database}
          onSwitchDatabase={onSwitchDatabase}
          queryId={tab.metadata.queryId}
          connectionInfo={connectionInfo}
          onResult={onResult}
          onError={onError}
          onCancelled={onCancelled}
          onHistoryClick={() => setHistoryOpen(true)}
          onSqlChange={onSqlChange}
          onPlan={onPlan}
        />
      </Box>
      <div className={classes.resultsPane}>{lower()}</div>
    </div>
  );
}
