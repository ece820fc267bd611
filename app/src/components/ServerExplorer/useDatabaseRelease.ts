import { useEffect } from 'react';
import { dbReleaseDatabase } from '../../api';
import { DatabaseReleaser, databasesInUse } from '../../stores/databaseRelease';
import { useServerStore } from '../../stores/useServerStore';
import { useTabStore } from '../../stores/useTabStore';
import { useTreeStore } from '../../stores/useTreeStore';

/** Lets the core close the sessions of databases no longer in use (see databaseRelease). */
export function useDatabaseRelease(): void {
  useEffect(() => {
    const releaser = new DatabaseReleaser(({ serverId, database }) => {
      // A server disconnected meanwhile has no sessions left to close.
      dbReleaseDatabase(serverId, database).catch(() => undefined);
    });
    const check = () =>
      releaser.update(
        databasesInUse(
          useTreeStore.getState(),
          useTabStore.getState().tabs,
          useServerStore.getState().servers.map((server) => server.id),
        ),
      );
    const unsubscribeTree = useTreeStore.subscribe((state, previous) => {
      if (state.expanded !== previous.expanded || state.loadedChildren !== previous.loadedChildren) check();
    });
    const unsubscribeTabs = useTabStore.subscribe((state, previous) => {
      if (state.tabs !== previous.tabs) check();
    });
    check();
    return () => {
      unsubscribeTree();
      unsubscribeTabs();
      releaser.stop();
    };
  }, []);
}
