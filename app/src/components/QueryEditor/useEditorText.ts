import { useEffect, useRef, useState } from 'react';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useTabStore } from '../../stores/useTabStore';
import { DEFAULT_QUERY_TEXT } from './runQuery';

export const AUTOSAVE_DELAY_MS = 300;

/** The query's text; a query never written to opens with the template, one the user emptied stays empty. */
function savedText(serverId?: string, queryId?: string): string {
  const query = serverId && queryId ? useSavedQueryStore.getState().getQuery(serverId, queryId) : undefined;
  if (!query) return DEFAULT_QUERY_TEXT;
  return query.text === '' && query.lastModifiedAt === query.createdAt ? DEFAULT_QUERY_TEXT : query.text;
}

/**
 * The editor text of one saved query: loaded when the server or query changes, and written back
 * 300 ms after the last change. A text that differs from the loaded one marks the tab dirty; the
 * flag is never cleared here.
 */
export function useEditorText(serverId?: string, queryId?: string) {
  const source = `${serverId ?? ''}\n${queryId ?? ''}`;
  const [loaded, setLoaded] = useState(() => ({ source, text: savedText(serverId, queryId) }));
  const [text, setText] = useState(loaded.text);
  if (loaded.source !== source) {
    const fresh = savedText(serverId, queryId);
    setLoaded({ source, text: fresh });
    setText(fresh);
  }

  // The save that is waiting for its timer, so that it still happens when the query changes
  // or the editor goes away before the timer fires.
  const pendingSave = useRef<(() => void) | null>(null);

  useEffect(() => {
    // The tab being edited is the one active when the text changed.
    const tabId = useTabStore.getState().activeTabId;
    const save = () => {
      pendingSave.current = null;
      if (!serverId || !queryId) return;
      useSavedQueryStore.getState().updateQueryText(serverId, queryId, text);
      if (tabId && text !== loaded.text) useTabStore.getState().setDirty(tabId, true);
    };
    pendingSave.current = save;
    const timer = setTimeout(save, AUTOSAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text, serverId, queryId, loaded.text]);

  useEffect(() => () => pendingSave.current?.(), [serverId, queryId]);

  return { text, setText };
}
