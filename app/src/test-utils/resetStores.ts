// Puts every global store back to its initial state between tests.
import { activityLogStore } from '../stores/activityLogStore';
import { useExportStore } from '../stores/useExportStore';
import { useQueryHistoryStore } from '../stores/useQueryHistoryStore';
import { useSavedQueryStore } from '../stores/useSavedQueryStore';
import { useNoticeStore } from '../stores/useNoticeStore';
import { usePlanStore } from '../stores/usePlanStore';
import { useSchemaCacheStore } from '../stores/useSchemaCacheStore';
import { useServerStore } from '../stores/useServerStore';
import { useTabRunStore } from '../stores/useTabRunStore';
import { useTableViewStore } from '../stores/useTableViewStore';
import { useTabStore } from '../stores/useTabStore';
import { useTreeStore } from '../stores/useTreeStore';

type Resettable = { getState: () => object; setState: (state: object, replace: true) => void };

const registered: Array<{ store: Resettable; initial: object }> = [];

/** Other modules' stores join the reset by calling this once at import time in a test. */
export function registerStoreForReset(store: Resettable): void {
  registered.push({ store, initial: store.getState() });
}

// The run store first: emptying the tabs afterwards then finds no run to cancel.
const everyStore = [
  useTabRunStore,
  useServerStore,
  useTabStore,
  useSavedQueryStore,
  useTreeStore,
  useQueryHistoryStore,
  useSchemaCacheStore,
  activityLogStore,
  usePlanStore,
  useExportStore,
  useNoticeStore,
  useTableViewStore,
];
for (const store of everyStore as Resettable[]) {
  registerStoreForReset(store);
}

export function resetStores(): void {
  for (const { store, initial } of registered) store.setState(initial, true);
}
