// Puts every global store back to its initial state between tests.
import { activityLogStore } from '../stores/activityLogStore';
import { useSavedQueryStore } from '../stores/useSavedQueryStore';
import { usePlanStore } from '../stores/usePlanStore';
import { useServerStore } from '../stores/useServerStore';
import { useTabStore } from '../stores/useTabStore';
import { useTreeStore } from '../stores/useTreeStore';

type Resettable = { getState: () => object; setState: (state: object, replace: true) => void };

const registered: Array<{ store: Resettable; initial: object }> = [];

/** Other modules' stores join the reset by calling this once at import time in a test. */
export function registerStoreForReset(store: Resettable): void {
  registered.push({ store, initial: store.getState() });
}

for (const store of [useServerStore, useTabStore, useSavedQueryStore, useTreeStore, activityLogStore, usePlanStore] as Resettable[]) {
  registerStoreForReset(store);
}

export function resetStores(): void {
  for (const { store, initial } of registered) store.setState(initial, true);
}
