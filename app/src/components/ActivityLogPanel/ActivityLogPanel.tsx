import { ChevronDown, ChevronUp, Terminal } from 'lucide-react';
import { useCallback, useEffect, useMemo } from 'react';
import { Virtuoso } from 'react-virtuoso';
import { useStore } from 'zustand';
import type { ActivityLogStore } from '../../stores/activityLogStore';
import { ActivityLogDetails } from './ActivityLogDetails';
import { ActivityLogEntryRow } from './ActivityLogEntryRow';
import { ActivityLogToolbar } from './ActivityLogToolbar';
import { entryCountLabel, exportFileName, visibleEntries } from './logView';
import { usePanelOpenState } from './usePanelOpenState';
import { useResizableHeight } from './useResizableHeight';
import { downloadText } from './downloadText';
import './ActivityLogPanel.css';

export interface ActivityLogPanelProps {
  toolId: string;
  useStore: ActivityLogStore;
  defaultHeight?: number;
  minHeight?: number;
  maxHeight?: number;
}

const CLEAR_PROMPT = 'Clear all log entries?';

function exportLog(store: ActivityLogStore, toolId: string): void {
  void downloadText(store.getState().exportLogs(), exportFileName(toolId, new Date())).then((outcome) => {
    if ('path' in outcome) store.getState().addEntry('info', `Exported activity log to ${outcome.path}`);
    else store.getState().addEntry('error', 'Failed to export the activity log', outcome.error);
  });
}

/** Ctrl+` anywhere in the window toggles the panel while it exists. */
function useToggleShortcut(store: ActivityLogStore): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.ctrlKey && (event.key === '`' || event.code === 'Backquote')) {
        event.preventDefault();
        store.getState().togglePanel();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [store]);
}

export function ActivityLogPanel({
  toolId,
  useStore: store,
  defaultHeight = 200,
  minHeight = 100,
  maxHeight = 500,
}: ActivityLogPanelProps) {
  const isOpen = usePanelOpenState(toolId, store);
  useToggleShortcut(store);
  const { height, resizing, onResizeStart } = useResizableHeight(defaultHeight, minHeight, maxHeight);

  const entries = useStore(store, (s) => s.entries);
  const filter = useStore(store, (s) => s.filter);
  const searchQuery = useStore(store, (s) => s.searchQuery);
  const selectedId = useStore(store, (s) => s.selectedEntryId);

  const visible = useMemo(() => visibleEntries(entries, filter, searchQuery), [entries, filter, searchQuery]);
  const selected = selectedId === null ? undefined : entries.find((entry) => entry.id === selectedId);
  const contentId = `activity-log-content-${toolId}`;

  const onSelect = useCallback(
    (id: string) => store.getState().selectEntry(store.getState().selectedEntryId === id ? null : id),
    [store],
  );
  const onExport = () => exportLog(store, toolId);
  const onClear = () => {
    if (window.confirm(CLEAR_PROMPT)) store.getState().clearEntries();
  };

  return (
    <section className={`activity-log-panel${resizing ? ' activity-log-panel--resizing' : ''}`}>
      <button
        type="button"
        className="activity-log-panel__header"
        aria-expanded={isOpen}
        aria-controls={contentId}
        onClick={() => store.getState().togglePanel()}
      >
        <Terminal size={14} aria-hidden />
        <span className="activity-log-panel__title">Activity Log</span>
        <span className="activity-log-panel__total">{entryCountLabel(entries.length)}</span>
        {isOpen ? <ChevronDown size={16} aria-hidden /> : <ChevronUp size={16} aria-hidden />}
      </button>
      {isOpen && (
        <div id={contentId} className="activity-log-panel__content" style={{ height }}>
          <div
            className={`activity-log-panel__resize-handle${resizing ? ' activity-log-panel__resize-handle--active' : ''}`}
            role="separator"
            aria-orientation="horizontal"
            aria-label="Resize log panel"
            onMouseDown={onResizeStart}
          />
          <ActivityLogToolbar store={store} visibleCount={visible.length} onExport={onExport} onClear={onClear} />
          <div className="activity-log-panel__body">
            {visible.length === 0 ? (
              <div className="activity-log-panel__empty">
                {entries.length === 0 ? 'No log entries' : 'No entries match the filter'}
              </div>
            ) : (
              <Virtuoso
                className="activity-log-panel__list"
                data={visible}
                // Opened, the panel shows the newest entries; it then follows new ones while at the end.
                initialTopMostItemIndex={Math.max(0, visible.length - 1)}
                followOutput="smooth"
                computeItemKey={(_index, entry) => entry.id}
                itemContent={(_index, entry) => (
                  <ActivityLogEntryRow entry={entry} selected={entry.id === selectedId} onSelect={onSelect} />
                )}
              />
            )}
            {selected && <ActivityLogDetails entry={selected} onClose={() => store.getState().selectEntry(null)} />}
          </div>
        </div>
      )}
    </section>
  );
}
