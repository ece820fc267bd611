// The Monaco editor itself. This module pulls in Monaco, so the query editor loads it lazily
// (its own chunk, after the first frame).
import Editor, { type OnMount } from '@monaco-editor/react';
import { Text } from '@mantine/core';
import { useEffect, useRef } from 'react';
import type { IDisposable } from 'monaco-editor';
import { createSqlCompletionProvider } from '../../lib/sql/createSqlCompletionProvider';
import { installDesktopPaste } from '../../lib/monaco/desktopClipboard';
import { followLinksOnCtrlClick } from '../../lib/monaco/linkAt';
import { pastePrimaryOnMiddleClick } from '../../lib/monaco/middleClickPaste';
import { monaco } from '../../lib/monaco/monacoSetup';
import { currentSchemaProgress, currentSchemaSnapshot } from '../../stores/useSchemaCacheStore';
import { FLASH_MS, type EditorHandle } from './editorHandle';
import classes from './SqlEditorSurface.module.css';

export interface SqlEditorSurfaceProps {
  value: string;
  onChange: (text: string) => void;
  /** Receives, on mount, the surface's handle: selection, cursor, highlights and error marks. */
  onEditorHandle?: (handle: EditorHandle) => void;
}

const MARK_OWNER = 'vantora-run';
type MountedEditor = Parameters<OnMount>[0];

function editorHandle(editor: MountedEditor): EditorHandle {
  const flashes = editor.createDecorationsCollection();
  let flashTimer: ReturnType<typeof setTimeout> | undefined;
  const rangeOf = (start: number, end: number) => {
    const model = editor.getModel()!;
    const from = model.getPositionAt(start);
    const to = model.getPositionAt(end);
    return new monaco.Range(from.lineNumber, from.column, to.lineNumber, to.column);
  };
  return {
    selection: () => {
      const selection = editor.getSelection();
      const model = editor.getModel();
      if (!selection || !model || selection.isEmpty()) return null;
      return { text: model.getValueInRange(selection), start: model.getOffsetAt(selection.getStartPosition()) };
    },
    cursor: () => {
      const model = editor.getModel();
      const position = editor.getPosition();
      return model && position ? model.getOffsetAt(position) : 0;
    },
    flash: (start, end) => {
      if (!editor.getModel()) return;
      flashes.set([{ range: rangeOf(start, end), options: { className: classes.ranStatement, stickiness: 1 } }]);
      clearTimeout(flashTimer);
      flashTimer = setTimeout(() => flashes.clear(), FLASH_MS);
    },
    markError: (mark) => {
      const model = editor.getModel();
      if (!model) return;
      if (!mark) {
        monaco.editor.setModelMarkers(model, MARK_OWNER, []);
        return;
      }
      const at = model.getPositionAt(mark.offset);
      const word = model.getWordAtPosition(at);
      const endColumn = word && word.startColumn === at.column ? word.endColumn : Math.min(at.column + 1, model.getLineMaxColumn(at.lineNumber));
      monaco.editor.setModelMarkers(model, MARK_OWNER, [
        {
          severity: monaco.MarkerSeverity.Error,
          message: mark.message,
          startLineNumber: at.lineNumber,
          startColumn: at.column,
          endLineNumber: at.lineNumber,
          endColumn: Math.max(endColumn, at.column + 1),
        },
      ]);
    },
  };
}

const EDITOR_OPTIONS = {
  minimap: { enabled: false },
  fontSize: 14,
  lineNumbers: 'on',
  scrollBeyondLastLine: false,
  wordWrap: 'on',
  automaticLayout: true,
  tabSize: 2,
  padding: { top: 10 },
  // Monaco's paste-as handling reads the paste event's item list, which WebKitGTK leaves empty
  // (only getData answers), and then pastes nothing; the editor's plain paste reads getData.
  pasteAs: { enabled: false },
  suggestOnTriggerCharacters: true,
  quickSuggestions: { other: true, comments: false, strings: false },
  acceptSuggestionOnEnter: 'on',
  tabCompletion: 'on',
} as const;

export default function SqlEditorSurface({ value, onChange, onEditorHandle }: SqlEditorSurfaceProps) {
  const completion = useRef<IDisposable | null>(null);
  const removeMiddleClickPaste = useRef<(() => void) | null>(null);

  const handleMount: OnMount = (editor) => {
    installDesktopPaste(editor);
    removeMiddleClickPaste.current?.();
    removeMiddleClickPaste.current = pastePrimaryOnMiddleClick(editor);
    followLinksOnCtrlClick(editor);
    onEditorHandle?.(editorHandle(editor));
    completion.current?.dispose();
    completion.current = monaco.languages.registerCompletionItemProvider('sql', createSqlCompletionProvider(monaco, currentSchemaSnapshot, currentSchemaProgress));
  };

  useEffect(
    () => () => {
      completion.current?.dispose();
      completion.current = null;
      removeMiddleClickPaste.current?.();
      removeMiddleClickPaste.current = null;
    },
    [],
  );

  return (
    <Editor
      language="sql"
      theme="vs-dark"
      value={value}
      onChange={(text) => onChange(text ?? '')}
      onMount={handleMount}
      loading={<Text size="sm" c="dimmed" p="md">Loading editor…</Text>}
      options={EDITOR_OPTIONS}
    />
  );
}
