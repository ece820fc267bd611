import { ActionIcon, Group, NativeSelect, Switch, Text, TextInput } from '@mantine/core';
import { Pause, Play, RefreshCw, Search } from 'lucide-react';
import { useMemo, useState } from 'react';
import type { ActivitySession, BackendSignal, ServerActivityResponse } from '../../api';
import { Button } from '../ui/Button';
import { buildBlockingTree, filterRows, sessionRow, sortRows, type SessionSort } from './activityModel';
import { BlockingTree } from './BlockingTree';
import { confirmSignal, type SignalOutcome } from './confirmSignal';
import { SessionsTable } from './SessionsTable';
import { REFRESH_INTERVALS, type ActivityRefresh, type RefreshInterval } from './useActivityRefresh';
import classes from './ActivityView.module.css';

export interface SessionsPanelProps {
  serverId: string;
  activity: ActivityRefresh;
  includeOwn: boolean;
  onIncludeOwn: (include: boolean) => void;
  intervalMs: RefreshInterval;
  onInterval: (intervalMs: RefreshInterval) => void;
  paused: boolean;
  onPaused: (paused: boolean) => void;
}

const intervalLabel = (ms: number) => (ms === 0 ? 'Off' : `${ms / 1000} s`);

/** "12:03:04" of a server timestamp, in the user's time zone. */
export function clockTime(epochSeconds: number): string {
  return new Date(epochSeconds * 1000).toLocaleTimeString('en-GB', { hour12: false });
}

function Freshness({ data, error, loading }: { data: ServerActivityResponse | null; error: string | null; loading: boolean }) {
  return (
    <Group gap="xs" wrap="nowrap" ml="auto" className={classes.freshness}>
      {error !== null && (
        <Text size="xs" c="red" role="alert" className={classes.clip} title={error}>
          Refresh failed: {error}
        </Text>
      )}
      {data ? (
        <Text size="xs" c="dimmed" aria-live="polite">
          as of {clockTime(data.takenAt)}
        </Text>
      ) : (
        loading && (
          <Text size="xs" c="dimmed">
            Loading…
          </Text>
        )
      )}
    </Group>
  );
}

/** Who blocks whom above the table of every session, with the refresh controls. */
export function SessionsPanel(props: SessionsPanelProps) {
  const { serverId, activity, includeOwn, intervalMs, paused } = props;
  const { data, error, loading, refresh } = activity;
  const [filter, setFilter] = useState('');
  const [sort, setSort] = useState<SessionSort | null>(null);
  const [outcome, setOutcome] = useState<SignalOutcome | null>(null);

  const sessions = useMemo(() => data?.sessions ?? [], [data]);
  const takenAt = data?.takenAt ?? 0;
  const tree = useMemo(() => buildBlockingTree(sessions), [sessions]);
  const allRows = useMemo(() => sessions.map((session) => sessionRow(session, takenAt)), [sessions, takenAt]);
  const rows = useMemo(() => sortRows(filterRows(allRows, filter), sort), [allRows, filter, sort]);

  const onSignal = (session: ActivitySession, signal: BackendSignal) =>
    confirmSignal(serverId, session, signal, (result) => {
      setOutcome(result);
      refresh();
    });

  return (
    <div className={classes.panel}>
      <Group gap="sm" className={classes.toolbar}>
        <TextInput
          size="xs"
          placeholder="Filter sessions"
          aria-label="Filter sessions"
          leftSection={<Search size={14} />}
          value={filter}
          onChange={(event) => setFilter(event.currentTarget.value)}
          w={200}
        />
        <Switch
          size="xs"
          classNames={{ label: classes.nowrap }}
          label="Show this tool's sessions"
          checked={includeOwn}
          onChange={(event) => props.onIncludeOwn(event.currentTarget.checked)}
        />
        <Group gap={6} wrap="nowrap">
          <Text size="xs" c="dimmed" component="label" htmlFor="activity-interval" className={classes.nowrap}>
            Refresh every
          </Text>
          <NativeSelect
            id="activity-interval"
            size="xs"
            value={String(intervalMs)}
            data={REFRESH_INTERVALS.map((ms) => ({ value: String(ms), label: intervalLabel(ms) }))}
            onChange={(event) => props.onInterval(Number(event.currentTarget.value) as RefreshInterval)}
          />
        </Group>
        <Button
          size="xs"
          variant="secondary"
          icon={paused ? <Play size={14} /> : <Pause size={14} />}
          disabled={intervalMs === 0}
          onClick={() => {
            props.onPaused(!paused);
            if (paused) refresh();
          }}
        >
          {paused ? 'Resume' : 'Pause'}
        </Button>
        <ActionIcon variant="subtle" color="gray" aria-label="Refresh now" title="Refresh now" onClick={refresh}>
          <RefreshCw size={14} />
        </ActionIcon>
        <Freshness data={data} error={error} loading={loading} />
      </Group>
      {outcome && (
        <Text size="sm" c={outcome.ok ? 'green' : 'red'} role="status" className={classes.outcome}>
          {outcome.text}
        </Text>
      )}
      {data && <BlockingTree tree={tree} takenAt={takenAt} onSignal={onSignal} />}
      <div className={classes.tableArea}>
        {data && (
          <>
            <SessionsTable rows={rows} sort={sort} onSort={setSort} onSignal={onSignal} />
            {rows.length === 0 && (
              <Text size="sm" c="dimmed" p="md">
                {sessions.length === 0 ? 'No sessions' : 'No session matches the filter'}
              </Text>
            )}
          </>
        )}
      </div>
      {data && (
        <Text size="xs" c="dimmed" className={classes.count}>
          {rows.length === sessions.length ? `${sessions.length} sessions` : `${rows.length} of ${sessions.length} sessions`}
        </Text>
      )}
    </div>
  );
}
