// When the sessions of a server's other databases are let go. A database other than the
// server's default one is in use while its node is expanded in the tree or a tab works in it;
// once neither has held for RELEASE_AFTER_MS, the core is told to close its sessions (they open
// again on its next use). The default database keeps its sessions until the server disconnects.
import { nodeIds, type TreeNode } from '../features/explorer';
import type { WorkspaceTab } from './useTabStore';

export const RELEASE_AFTER_MS = 2 * 60 * 1000;

export interface OpenDatabase {
  serverId: string;
  database: string;
}

function keyOf({ serverId, database }: OpenDatabase): string {
  return JSON.stringify([serverId, database]);
}

export interface TreeView {
  expanded: Record<string, boolean>;
  loadedChildren: Record<string, TreeNode[]>;
}

/** The databases in use now, by key: expanded database nodes of the loaded tree and the tabs' databases. */
export function databasesInUse(tree: TreeView, tabs: readonly WorkspaceTab[], serverIds: readonly string[]): Map<string, OpenDatabase> {
  const inUse = new Map<string, OpenDatabase>();
  const add = (entry: OpenDatabase) => inUse.set(keyOf(entry), entry);
  for (const serverId of serverIds) {
    for (const node of tree.loadedChildren[nodeIds.databases(serverId)] ?? []) {
      const database = node.metadata.databaseName;
      if (database !== undefined && tree.expanded[node.id] === true) add({ serverId, database });
    }
  }
  for (const tab of tabs) {
    if (tab.database !== undefined) add({ serverId: tab.serverId, database: tab.database });
  }
  return inUse;
}

/**
 * Tracks the databases in use and releases each one that has gone unused for RELEASE_AFTER_MS;
 * one used again meanwhile is kept.
 */
export class DatabaseReleaser {
  private used = new Map<string, OpenDatabase>();
  private timers = new Map<string, ReturnType<typeof setTimeout>>();

  constructor(private readonly release: (database: OpenDatabase) => void) {}

  update(inUse: Map<string, OpenDatabase>): void {
    for (const [key, entry] of this.used) {
      if (!inUse.has(key) && !this.timers.has(key)) {
        this.timers.set(
          key,
          setTimeout(() => {
            this.timers.delete(key);
            this.used.delete(key);
            this.release(entry);
          }, RELEASE_AFTER_MS),
        );
      }
    }
    for (const [key, entry] of inUse) {
      clearTimeout(this.timers.get(key));
      this.timers.delete(key);
      this.used.set(key, entry);
    }
  }

  stop(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
  }
}
