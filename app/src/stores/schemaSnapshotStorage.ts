// The stored schema snapshots, one local-storage item per connection key, kept together under
// a size budget so that they never crowd out the stores that hold the user's work.
import { SCHEMA_CACHE_PREFIX, SCHEMA_CACHE_VERSION, type SchemaCacheEntry } from '../lib/sql/schemaSnapshot';
import { safeStorage } from './safeStorage';

/** All snapshots together, in UTF-16 code units (what the storage quota counts), about 2 MB. */
export const SCHEMA_CACHE_BUDGET = 1_000_000;

interface StoredSnapshot {
  key: string;
  size: number;
  lastRefreshed: string;
}

/**
 * Reads the stored snapshot for a key. Unparseable JSON counts as absent (the item stays);
 * an entry of another version is deleted.
 */
export function readSchemaCacheEntry(connectionKey: string): SchemaCacheEntry | null {
  const storageKey = SCHEMA_CACHE_PREFIX + connectionKey;
  const text = safeStorage.getItem(storageKey);
  if (text === null) return null;
  let entry: unknown;
  try {
    entry = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof entry !== 'object' || entry === null || (entry as { version?: unknown }).version !== SCHEMA_CACHE_VERSION) {
    safeStorage.removeItem(storageKey);
    return null;
  }
  return entry as SchemaCacheEntry;
}

function refreshTime(text: string): string {
  try {
    const value = (JSON.parse(text) as { lastRefreshed?: unknown }).lastRefreshed;
    return typeof value === 'string' ? value : '';
  } catch {
    return ''; // unreadable: the oldest of all
  }
}

function storedSnapshots(except: string): StoredSnapshot[] {
  const snapshots: StoredSnapshot[] = [];
  for (const key of safeStorage.keys()) {
    if (!key.startsWith(SCHEMA_CACHE_PREFIX) || key === except) continue;
    const text = safeStorage.getItem(key);
    if (text !== null) snapshots.push({ key, size: key.length + text.length, lastRefreshed: refreshTime(text) });
  }
  return snapshots.sort((a, b) => a.lastRefreshed.localeCompare(b.lastRefreshed));
}

/** Removes the oldest other snapshots until `needed` more units fit in the budget. */
function makeRoom(except: string, needed: number): void {
  const others = storedSnapshots(except);
  let total = others.reduce((sum, snapshot) => sum + snapshot.size, 0);
  for (const oldest of others) {
    if (total + needed <= SCHEMA_CACHE_BUDGET) return;
    safeStorage.removeItem(oldest.key);
    total -= oldest.size;
  }
}

/**
 * Stores a snapshot, evicting the oldest others to stay within the budget. A snapshot larger
 * than the whole budget is not stored (it stays in memory until the window closes); a write the
 * full storage refuses is reported by the storage wrapper.
 */
export function writeSchemaCacheEntry(entry: SchemaCacheEntry): boolean {
  const storageKey = SCHEMA_CACHE_PREFIX + entry.connectionKey;
  const text = JSON.stringify(entry);
  const size = storageKey.length + text.length;
  if (size > SCHEMA_CACHE_BUDGET) {
    safeStorage.removeItem(storageKey);
    return false;
  }
  makeRoom(storageKey, size);
  return safeStorage.setItem(storageKey, text);
}

export function deleteSchemaCacheEntry(connectionKey: string): void {
  safeStorage.removeItem(SCHEMA_CACHE_PREFIX + connectionKey);
}
