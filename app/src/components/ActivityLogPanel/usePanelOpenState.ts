// Remembers whether the panel is open under "activityLog.<toolId>.panelOpen" ("true"/"false").
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import type { ActivityLogStore } from '../../stores/activityLogStore';
import { safeStorage } from '../../stores/safeStorage';
import { panelOpenKey } from './logView';

export function usePanelOpenState(toolId: string, store: ActivityLogStore): boolean {
  const isPanelOpen = useStore(store, (s) => s.isPanelOpen);
  const [loaded, setLoaded] = useState(false);
  const key = panelOpenKey(toolId);

  useEffect(() => {
    const stored = safeStorage.getItem(key);
    if (stored !== null) store.getState().setPanelOpen(stored === 'true');
    setLoaded(true);
  }, [key, store]);

  useEffect(() => {
    if (!loaded) return;
    safeStorage.setItem(key, String(isPanelOpen));
  }, [loaded, key, isPanelOpen]);

  return isPanelOpen;
}
