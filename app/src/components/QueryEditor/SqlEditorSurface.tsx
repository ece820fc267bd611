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

export interface SqlEditorSurfaceProps {
  value: string;
  onChange: (text: string) => void;
  /** Receives, on mount, a reader of the text selected in the editor ('' when none). */
  onSelectionReader?: (read: () => string) => void;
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

export default function SqlEditorSurface({ value, onChange, onSelectionReader }: SqlEditorSurfaceProps) {
  const completion = useRef<IDisposable | null>(null);
  const removeMiddleClickPaste = useRef<(() => void) | null>(null);

  const handleMount: OnMount = (editor) => {
    installDesktopPaste(editor);
    removeMiddleClickPaste.current?.();
    removeMiddleClickPaste.current = pastePrimaryOnMiddleClick(editor);
    followLinksOnCtrlClick(editor);
    onSelectionReader?.(() => {
      const selection = editor.getSelection();
      const model = editor.getModel();
      return selection && model && !selection.isEmpty() ? model.getValueInRange(selection) : '';
    });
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
