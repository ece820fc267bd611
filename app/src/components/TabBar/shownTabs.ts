// Which server's tabs the tab bar shows.
import type { ConnectionState, ServerConfig } from '../../stores/useServerStore';
import type { WorkspaceTab } from '../../stores/useTabStore';

export interface TabGroups {
  /** Connected servers that have tabs, in server-list order. */
  serversWithTabs: ServerConfig[];
  tabCounts: Record<string, number>;
  shownServerId: string | null;
  shownTabs: WorkspaceTab[];
}

export function groupTabs(
  tabs: readonly WorkspaceTab[],
  servers: readonly ServerConfig[],
  connectionStates: Readonly<Record<string, ConnectionState>>,
  activeTabId: string | null,
  activeInstanceId: string | null,
): TabGroups {
  const tabCounts: Record<string, number> = {};
  for (const tab of tabs) tabCounts[tab.serverId] = (tabCounts[tab.serverId] ?? 0) + 1;

  const serversWithTabs = servers.filter(
    (server) => tabCounts[server.id] > 0 && connectionStates[server.id]?.status === 'connected',
  );
  const candidates = new Set(serversWithTabs.map((server) => server.id));
  const activeTabServer = tabs.find((tab) => tab.id === activeTabId)?.serverId;

  let shownServerId: string | null = null;
  if (serversWithTabs.length === 1) shownServerId = serversWithTabs[0].id;
  else if (serversWithTabs.length > 1) {
    // The shown server follows the active tab (a tab opened from the explorer for another server
    // brings its server along); the server row keeps the active tab within the chosen server.
    if (activeTabServer !== undefined && candidates.has(activeTabServer)) shownServerId = activeTabServer;
    else if (activeInstanceId !== null && tabCounts[activeInstanceId] > 0) shownServerId = activeInstanceId;
    else shownServerId = serversWithTabs[0].id;
  }

  // Tabs of a server that is not connected (restored at start, or left by a disconnect) wait
  // hidden until it connects.
  const shownTabs = shownServerId === null ? [] : tabs.filter((tab) => tab.serverId === shownServerId);
  return { serversWithTabs, tabCounts, shownServerId, shownTabs };
}
