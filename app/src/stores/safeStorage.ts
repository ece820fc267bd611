/**
 * The one way the front end writes local storage. A write that fails (the 5 MB quota is full,
 * storage is disabled) is caught, reported once in the activity log as "Local storage is full: …",
 * and never breaks the action that caused it: the state in memory stays right, only its saved
 * copy is stale.
 *
 * With zustand's persist middleware, pass the JSON storage built on it:
 *
 *   persist(creator, { name: 'vantora-tabs', storage: safeJSONStorage(), ... })
 *
 * Anything else calls `safeStorage.setItem/getItem/removeItem` instead of `localStorage`.
 */
import { createJSONStorage, type PersistStorage, type StateStorage } from 'zustand/middleware';
import { activityLogStore } from './activityLogStore';

/** Keys whose last write failed and was reported; a later successful write clears the mark. */
const failingKeys = new Set<string>();

function describeFailure(failure: unknown): string {
  if (failure instanceof Error) return failure.name && failure.name !== 'Error' ? `${failure.name}: ${failure.message}` : failure.message;
  return String(failure);
}

function reportFailedWrite(key: string, failure: unknown): void {
  if (failingKeys.has(key)) return;
  failingKeys.add(key);
  activityLogStore
    .getState()
    .addEntry('warning', `Local storage is full: "${key}" was not saved`, describeFailure(failure), 'storage');
}

/** Listeners told of every failed write, e.g. a cache that frees room by evicting old entries. */
type FailedWriteListener = (key: string) => void;
const failedWriteListeners = new Set<FailedWriteListener>();

export function onFailedWrite(listener: FailedWriteListener): () => void {
  failedWriteListeners.add(listener);
  return () => failedWriteListeners.delete(listener);
}

export const safeStorage = {
  getItem(key: string): string | null {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  },

  /** True when the value was stored; false (after reporting) when the write failed. */
  setItem(key: string, value: string): boolean {
    try {
      localStorage.setItem(key, value);
    } catch (failure) {
      reportFailedWrite(key, failure);
      for (const listener of failedWriteListeners) listener(key);
      return false;
    }
    failingKeys.delete(key);
    return true;
  },

  removeItem(key: string): void {
    try {
      localStorage.removeItem(key);
    } catch {
      // Nothing to undo: an item that cannot be removed takes no new room.
    }
  },

  /** Every stored key (a snapshot; safe to remove items while walking it). */
  keys(): string[] {
    try {
      return Object.keys(localStorage);
    } catch {
      return [];
    }
  },
};

const stateStorage: StateStorage = {
  getItem: (key) => safeStorage.getItem(key),
  setItem: (key, value) => {
    safeStorage.setItem(key, value);
  },
  removeItem: (key) => safeStorage.removeItem(key),
};

/** The storage option for zustand's persist middleware. */
export function safeJSONStorage<S>(): PersistStorage<S> | undefined {
  return createJSONStorage<S>(() => stateStorage);
}

/** Test hook: forget which keys were reported. */
export function resetSafeStorageReports(): void {
  failingKeys.clear();
}
