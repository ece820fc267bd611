// Remembers whether the panel is open under "activityLog.<toolId>.panelOpen" ("true"/"false").
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import type { ActivityLogStore } from '../../stores/activityLogStore';
import { panelOpenKey } from './logView';

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function usePanelOpenState(toolId: string, store: ActivityLogStore): boolean {
  const isPanelOpen = useStore(store, (s) => s.isPanelOpen);
  const [loaded, setLoaded] = useState(false);
  const key = panelOpenKey(toolId);

  useEffect(() => {
    const stored = readStored(key);
    if (stored !== null) store.getState().setPanelOpen(stored === 'true');
    setLoaded(true);
  }, [key, store]);

  useEffect(() => {
    if (!loaded) return;
    try {
      localStorage.setItem(key, String(isPanelOpen));
    } catch {
      // Without storage the state lasts as long as the page.
    }
  }, [loaded, key, isPanelOpen]);

  return isPanelOpen;
}
