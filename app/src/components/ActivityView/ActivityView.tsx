import { Tabs } from '@mantine/core';
import { useState } from 'react';
import { useTabStore } from '../../stores/useTabStore';
import { SessionsPanel } from './SessionsPanel';
import { SettingsPanel } from './SettingsPanel';
import { SpacePanel } from './SpacePanel';
import { DEFAULT_REFRESH_INTERVAL, useActivityRefresh, type RefreshInterval } from './useActivityRefresh';
import classes from './ActivityView.module.css';

export interface ActivityViewProps {
  serverId: string;
  /** The workspace tab showing the view: its sessions refresh only while that tab is the active one. */
  tabId: string;
}

type Section = 'sessions' | 'settings' | 'space';

/** A server's sessions and who blocks whom, its settings, and where its space goes. */
export function ActivityView({ serverId, tabId }: ActivityViewProps) {
  const [section, setSection] = useState<Section>('sessions');
  const [includeOwn, setIncludeOwn] = useState(false);
  const [intervalMs, setIntervalMs] = useState<RefreshInterval>(DEFAULT_REFRESH_INTERVAL);
  const [paused, setPaused] = useState(false);
  const isActiveTab = useTabStore((state) => state.activeTabId === tabId);
  const activity = useActivityRefresh({
    serverId,
    includeOwn,
    intervalMs,
    running: !paused && isActiveTab && section === 'sessions',
  });

  return (
    <Tabs
      value={section}
      onChange={(value) => value && setSection(value as Section)}
      keepMounted={false}
      className={classes.view}
      classNames={{ panel: classes.tabPanel }}
    >
      <Tabs.List className={classes.sections}>
        <Tabs.Tab value="sessions">Sessions</Tabs.Tab>
        <Tabs.Tab value="settings">Settings</Tabs.Tab>
        <Tabs.Tab value="space">Space</Tabs.Tab>
      </Tabs.List>
      <Tabs.Panel value="sessions">
        <SessionsPanel
          serverId={serverId}
          activity={activity}
          includeOwn={includeOwn}
          onIncludeOwn={setIncludeOwn}
          intervalMs={intervalMs}
          onInterval={setIntervalMs}
          paused={paused}
          onPaused={setPaused}
        />
      </Tabs.Panel>
      <Tabs.Panel value="settings">
        <SettingsPanel serverId={serverId} />
      </Tabs.Panel>
      <Tabs.Panel value="space">
        <SpacePanel serverId={serverId} />
      </Tabs.Panel>
    </Tabs>
  );
}

export default ActivityView;
