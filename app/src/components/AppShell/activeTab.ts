// The tab the content area shows. Tabs of a server that is not connected wait hidden (restored
// tabs reopen when their server connects), so the active tab must belong to a connected server.
import { useEffect } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useServerStore } from '../../stores/useServerStore';
import { useTabStore, type WorkspaceTab } from '../../stores/useTabStore';

function connectedServerIds(states: ReturnType<typeof useServerStore.getState>['connectionStates']): string[] {
  return Object.values(states)
    .filter((entry) => entry.status === 'connected')
    .map((entry) => entry.serverId)
    .sort();
}

/** The active tab when its server is connected, else null. */
export function useShownActiveTab(): WorkspaceTab | null {
  const connected = useServerStore(useShallow((state) => connectedServerIds(state.connectionStates)));
  const activeTab = useTabStore((state) => state.tabs.find((tab) => tab.id === state.activeTabId) ?? null);
  return activeTab && connected.includes(activeTab.serverId) ? activeTab : null;
}

/**
 * When a server connects and the active tab is hidden (or there is none), the first tab of a
 * connected server becomes active, so restored tabs come back where they were.
 */
export function useActiveTabFollowsConnections(): void {
  const connected = useServerStore(useShallow((state) => connectedServerIds(state.connectionStates)));
  useEffect(() => {
    const store = useTabStore.getState();
    const active = store.tabs.find((tab) => tab.id === store.activeTabId);
    if (active && connected.includes(active.serverId)) return;
    const first = store.tabs.find((tab) => connected.includes(tab.serverId));
    if (first) store.setActiveTab(first.id);
  }, [connected]);
}
