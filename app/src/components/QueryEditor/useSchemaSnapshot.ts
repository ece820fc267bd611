import { useEffect } from 'react';
import { buildConnectionKey } from '../../lib/sql/schemaSnapshot';
import { useSchemaCacheStore } from '../../stores/useSchemaCacheStore';
import type { ConnectionInfo } from './runQuery';

/**
 * Points the schema snapshot at the tab's database (`connectionInfo` names it; `database` is
 * undefined for the server's default), asking the core for it: its stored copy while the
 * catalog is unchanged, else a fresh one.
 */
export function useSchemaSnapshot(serverId?: string, connectionInfo?: ConnectionInfo, tabDatabase?: string) {
  const { host, port, database, username } = connectionInfo ?? {};
  useEffect(() => {
    if (!serverId || host === undefined || port === undefined || database === undefined || username === undefined) return;
    const key = buildConnectionKey({ host, port, database, username });
    const store = useSchemaCacheStore.getState();
    store.setConnectionKey(key, serverId, tabDatabase);
    void store.refreshSchema();
  }, [serverId, host, port, database, username, tabDatabase]);
}
