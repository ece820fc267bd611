import { Box } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { launchServer } from './api';
import { connectLaunchServer } from './lib/connect/launchConnect';
import { ActivityLogPanel } from './components/ActivityLogPanel/ActivityLogPanel';
import classes from './components/AppShell/AppShell.module.css';
import { useActiveTabFollowsConnections, useShownActiveTab } from './components/AppShell/activeTab';
import { ContentRouter } from './components/AppShell/ContentRouter';
import { Button } from './components/ui/Button';
import { EmptyState } from './components/ui/EmptyState';
import { ServerDialog } from './components/ServerDialog/ServerDialog';
import { ServerExplorer } from './components/ServerExplorer/ServerExplorer';
import { TabBar } from './components/TabBar/TabBar';
import { APP_TOOL_ID, activityLogStore } from './stores/activityLogStore';
import { selectAnyConnected, useServerStore } from './stores/useServerStore';

interface DialogState {
  open: boolean;
  serverId?: string;
}

/** The two-column window: explorer on the left; tabs, content and log, or the empty state, on the right. */
export function App() {
  const [dialog, setDialog] = useState<DialogState>({ open: false });
  const [historyOpen, setHistoryOpen] = useState(false);
  const sqlSetter = useRef<((sql: string) => void) | null>(null);

  const anyConnected = useServerStore(selectAnyConnected);
  const activeTab = useShownActiveTab();
  useActiveTabFollowsConnections();

  const openAddDialog = useCallback(() => setDialog({ open: true }), []);
  const openEditDialog = useCallback((serverId: string) => setDialog({ open: true, serverId }), []);
  const closeDialog = useCallback(() => setDialog({ open: false }), []);

  // The server named on the command line connects once, at start.
  useEffect(() => {
    const wanted = launchServer();
    if (wanted) void connectLaunchServer(wanted, openEditDialog);
  }, [openEditDialog]);

  return (
    <div className={classes.shell}>
      <aside className={classes.sidebar}>
        <ServerExplorer onAddServer={openAddDialog} onEditServer={openEditDialog} />
      </aside>
      <main className={classes.main}>
        {anyConnected ? (
          <>
            <TabBar />
            <div className={classes.content}>
              <ContentRouter
                tab={activeTab}
                historyOpen={historyOpen}
                setHistoryOpen={setHistoryOpen}
                sqlSetter={sqlSetter}
              />
            </div>
            <ActivityLogPanel toolId={APP_TOOL_ID} useStore={activityLogStore} />
          </>
        ) : (
          <EmptyState
            icon={Box}
            title="Vantora"
            description="Connect to a PostgreSQL server to get started."
            action={<Button onClick={openAddDialog}>Add Server</Button>}
          />
        )}
      </main>
      <ServerDialog isOpen={dialog.open} editServerId={dialog.serverId} onClose={closeDialog} />
    </div>
  );
}
