// Shared setup of the editor's tests: a server (whose catalog the fake bridge answers as empty
// unless a test says otherwise) and a saved query opened in the active tab.
import { useQueryHistoryStore } from '../../stores/useQueryHistoryStore';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useSchemaCacheStore } from '../../stores/useSchemaCacheStore';
import { useTabStore } from '../../stores/useTabStore';
import type { EditorHandle } from './editorHandle';

export const SERVER = 'server-1';
export const CONNECTION = { host: 'db.local', port: 5432, database: 'shop', username: 'alice' };

const historyInitial = useQueryHistoryStore.getState();
const schemaInitial = useSchemaCacheStore.getState();

/** Empties the history and schema stores; call in beforeEach. */
export function resetEditorState() {
  useQueryHistoryStore.setState(historyInitial, true);
  useSchemaCacheStore.setState(schemaInitial, true);
}

/** A saved query with the given text (a new, never written query for ''), opened in an active tab. */
export function openSavedQuery(text: string) {
  const query = useSavedQueryStore.getState().createQuery(SERVER)!;
  if (text !== '') useSavedQueryStore.getState().updateQueryText(SERVER, query.id, text);
  useTabStore.setState({
    tabs: [{ id: 'tab-1', nodeId: `query:${SERVER}:${query.id}`, title: query.name, icon: 'file-code', type: 'query', serverId: SERVER, isDirty: false, closable: true, metadata: { serverId: SERVER, queryId: query.id, queryName: query.name, isDirty: false } }],
    activeTabId: 'tab-1',
  });
  return query.id;
}

/**
 * The editor handle of a text area standing in for the editor surface: its selection and cursor
 * are the editor's; a highlight and an error mark are noted on the area (data-flashed
 * "start-end", data-error-mark "offset").
 */
export function textAreaHandle(area: HTMLTextAreaElement): EditorHandle {
  return {
    selection: () =>
      area.selectionStart === area.selectionEnd ? null : { text: area.value.slice(area.selectionStart, area.selectionEnd), start: area.selectionStart },
    cursor: () => area.selectionStart,
    flash: (start, end) => {
      area.dataset.flashed = `${start}-${end}`;
    },
    markError: (mark) => {
      if (mark) area.dataset.errorMark = String(mark.offset);
      else delete area.dataset.errorMark;
    },
  };
}
