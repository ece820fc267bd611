// Opening a server's Activity tab; kept apart from the view so that the tree and the dashboard
// can offer it without loading the view.
import { createActivityNode } from '../../features/explorer';
import { useServerStore } from '../../stores/useServerStore';
import { useTabStore } from '../../stores/useTabStore';

/** Opens the server's Activity tab, or shows it when it is open already. */
export function openActivityTab(serverId: string): void {
  const name = useServerStore.getState().getServerById(serverId)?.name ?? serverId;
  useTabStore.getState().openTab(createActivityNode(serverId, name));
}
