import { Box } from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { launchServer } from './api';
import { connectLaunchServer } from './lib/connect/launchConnect';
import { ActivityLogPanel } from './components/ActivityLogPanel/ActivityLogPanel';
import { Notices } from './components/Notices/Notices';
import classes from './components/AppShell/AppShell.module.css';
import { useActiveTabFollowsConnections, useShownActiveTab } from './components/AppShell/activeTab';
import { Button } from './components/ui/Button';
import { EmptyState } from './components/ui/EmptyState';
import { ServerExplorer } from './components/ServerExplorer/ServerExplorer';
import { TabBar } from './components/TabBar/TabBar';
import { APP_TOOL_ID, activityLogStore } from './stores/activityLogStore';
import { selectAnyConnected, useServerStore } from './stores/useServerStore';

// The views behind the tabs (editor, results, data grid, object views) and what they import
// load once a server is connected: the empty state at start-up needs none of them.
const ContentRouter = lazy(() =>
  import('./components/AppShell/ContentRouter').then((module) => ({ default: module.ContentRouter })),
);

// The server dialog loads when it is first opened, and then stays mounted.
const ServerDialog = lazy(() =>
  import('./components/ServerDialog/ServerDialog').then((module) => ({ default: module.ServerDialog })),
);

interface DialogState {
  open: boolean;
  serverId?: string;
}

/** The two-column window: explorer on the left; tabs, content and log, or the empty state, on the right. */
export function App() {
  const [dialog, setDialog] = useState<DialogState>({ open: false });
  const [dialogUsed, setDialogUsed] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const sqlSetter = useRef<((sql: string) => void) | null>(null);

  const anyConnected = useServerStore(selectAnyConnected);
  const activeTab = useShownActiveTab();
  useActiveTabFollowsConnections();

  const openAddDialog = useCallback(() => {
    setDialogUsed(true);
    setDialog({ open: true });
  }, []);
  const openEditDialog = useCallback((serverId: string) => {
    setDialogUsed(true);
    setDialog({ open: true, serverId });
  }, []);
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
              <Suspense fallback={null}>
                <ContentRouter
                  tab={activeTab}
                  historyOpen={historyOpen}
                  setHistoryOpen={setHistoryOpen}
                  sqlSetter={sqlSetter}
                />
              </Suspense>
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
      <Notices />
      {dialogUsed && (
        <Suspense fallback={null}>
          <ServerDialog isOpen={dialog.open} editServerId={dialog.serverId} onClose={closeDialog} />
        </Suspense>
      )}
    </div>
  );
}
