import { Tooltip, UnstyledButton } from '@mantine/core';
import { Database, GripVertical, Table, X } from 'lucide-react';
import { type DragEvent, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { closeQuestion, endSession, mayHaveSession, openWorkIn } from '../../stores/tabSessions';
import { useServerStore } from '../../stores/useServerStore';
import { isOpenTransaction, useTabRunStore, type TabRun } from '../../stores/useTabRunStore';
import { useTabStore, type WorkspaceTab } from '../../stores/useTabStore';
import { pictogramFor } from '../Tree/nodeIcons';
import { groupTabs } from './shownTabs';
import classes from './TabBar.module.css';
import { scrollRowByWheel, useActiveTabInView } from './tabRowScroll';

export interface TabBarProps {
  onCloseTab?: (tabId: string) => void;
  onSelectTab?: (tabId: string) => void;
}

type OpenTransaction = 'inTransaction' | 'failed';

/** The tabs whose last run left a transaction open in their session. */
function transactionsOf(runs: Record<string, TabRun>): Record<string, OpenTransaction> {
  const open: Record<string, OpenTransaction> = {};
  for (const [tabId, run] of Object.entries(runs)) {
    if (isOpenTransaction(run.transactionStatus)) open[tabId] = run.transactionStatus;
  }
  return open;
}

function TransactionMarker({ status }: { status: OpenTransaction }) {
  const label = status === 'failed' ? 'Transaction failed: roll back to continue' : 'Open transaction';
  return (
    <Tooltip label={label} openDelay={300}>
      <span className={classes.transaction} data-status={status} role="img" aria-label={label} />
    </Tooltip>
  );
}

export function TabBar({ onCloseTab, onSelectTab }: TabBarProps) {
  const { tabs, activeTabId, activeInstanceId } = useTabStore(
    useShallow((s) => ({ tabs: s.tabs, activeTabId: s.activeTabId, activeInstanceId: s.activeInstanceId })),
  );
  const { servers, connectionStates } = useServerStore(
    useShallow((s) => ({ servers: s.servers, connectionStates: s.connectionStates })),
  );
  const [dragIndex, setDragIndex] = useState<number | null>(null);
  const [dropIndex, setDropIndex] = useState<number | null>(null);
  const transactions = useTabRunStore(useShallow((s) => transactionsOf(s.runs)));
  const tabRow = useRef<HTMLDivElement>(null);
  // Tabs whose session state is being asked for: a second click on Close waits for the first.
  const closing = useRef(new Set<string>());
  useActiveTabInView(tabRow, activeTabId, tabs.length);

  if (tabs.length === 0) return null;

  const { serversWithTabs, tabCounts, shownServerId, shownTabs } = groupTabs(
    tabs,
    servers,
    connectionStates,
    activeTabId,
    activeInstanceId,
  );

  const selectServer = (serverId: string) => {
    const store = useTabStore.getState();
    store.setActiveInstance(serverId);
    const active = store.tabs.find((tab) => tab.id === store.activeTabId);
    if (!active || active.serverId !== serverId) {
      const first = store.tabs.find((tab) => tab.serverId === serverId);
      if (first) store.setActiveTab(first.id);
    }
  };

  const selectTab = (tabId: string) => {
    useTabStore.getState().setActiveTab(tabId);
    onSelectTab?.(tabId);
  };

  // A tab without a session on the server closes within the click; a query tab asks the core first.
  const closeTab = async (tab: WorkspaceTab) => {
    if (closing.current.has(tab.id)) return;
    closing.current.add(tab.id);
    try {
      const work = mayHaveSession(tab) ? await openWorkIn(tab) : null;
      const question = closeQuestion(tab, work);
      if (question !== null && !window.confirm(question)) return;
      useTabStore.getState().closeTab(tab.id);
      endSession(tab);
      onCloseTab?.(tab.id);
    } finally {
      closing.current.delete(tab.id);
    }
  };

  const clearDrag = () => {
    setDragIndex(null);
    setDropIndex(null);
  };

  const onDrop = (event: DragEvent, targetIndex: number) => {
    event.preventDefault();
    const from = Number.parseInt(event.dataTransfer.getData('text/plain'), 10);
    clearDrag();
    if (Number.isNaN(from) || from === targetIndex) return;
    const dragged = shownTabs[from];
    const target = shownTabs[targetIndex];
    if (!dragged || !target) return;
    const all = useTabStore.getState().tabs;
    useTabStore.getState().reorderTabs(
      all.findIndex((tab) => tab.id === dragged.id),
      all.findIndex((tab) => tab.id === target.id),
    );
  };

  return (
    <div className={classes.tabBar}>
      {serversWithTabs.length > 1 && (
        <div className={classes.serverRow} role="tablist" aria-label="Servers">
          {serversWithTabs.map((server) => (
            <Tooltip
              key={server.id}
              label={`${server.name} - ${server.host}:${server.port}/${server.database}`}
              openDelay={400}
            >
              <UnstyledButton
                className={classes.serverButton}
                data-active={server.id === shownServerId || undefined}
                aria-pressed={server.id === shownServerId}
                onClick={() => selectServer(server.id)}
              >
                <Database size={12} aria-hidden />
                <span>
                  {server.name} ({tabCounts[server.id]})
                </span>
              </UnstyledButton>
            </Tooltip>
          ))}
        </div>
      )}
      <div
        ref={tabRow}
        className={classes.tabRow}
        role="tablist"
        aria-label="Open tabs"
        onWheel={scrollRowByWheel}
      >
        {shownTabs.map((tab, index) => {
          const Icon = pictogramFor(tab, Table);
          const active = tab.id === activeTabId;
          return (
            <div
              key={tab.id}
              role="tab"
              tabIndex={0}
              aria-selected={active}
              className={classes.tab}
              data-active={active || undefined}
              data-dragging={dragIndex === index || undefined}
              data-drop-target={(dropIndex === index && dragIndex !== index) || undefined}
              draggable
              onClick={() => selectTab(tab.id)}
              onKeyDown={(event) => {
                if (event.key === 'Enter' || event.key === ' ') {
                  event.preventDefault();
                  selectTab(tab.id);
                }
              }}
              onDragStart={(event) => {
                event.dataTransfer.setData('text/plain', String(index));
                event.dataTransfer.effectAllowed = 'move';
                setDragIndex(index);
              }}
              onDragOver={(event) => {
                event.preventDefault();
                event.dataTransfer.dropEffect = 'move';
                setDropIndex(index);
              }}
              onDragLeave={() => setDropIndex((current) => (current === index ? null : current))}
              onDrop={(event) => onDrop(event, index)}
              onDragEnd={clearDrag}
            >
              <GripVertical size={12} className={classes.dragHandle} aria-hidden />
              <Icon size={14} className={classes.tabIcon} aria-hidden />
              <Tooltip label={tab.title} openDelay={600}>
                <span className={classes.title}>{tab.title}</span>
              </Tooltip>
              {transactions[tab.id] && <TransactionMarker status={transactions[tab.id]} />}
              {tab.isDirty && (
                <span className={classes.dirty} aria-label="Unsaved changes">
                  ●
                </span>
              )}
              {tab.closable && (
                <Tooltip label="Close tab" openDelay={400}>
                  <UnstyledButton
                    className={classes.close}
                    aria-label="Close tab"
                    onClick={(event) => {
                      event.stopPropagation();
                      void closeTab(tab);
                    }}
                  >
                    <X size={12} />
                  </UnstyledButton>
                </Tooltip>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}
