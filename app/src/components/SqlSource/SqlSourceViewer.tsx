// A read-only Monaco editor showing SQL text with highlighting. This module pulls in Monaco,
// so the source panel loads it lazily.
import Editor from '@monaco-editor/react';
import { Text } from '@mantine/core';
import '../../lib/monaco/monacoSetup';
import { followLinksOnCtrlClick } from '../../lib/monaco/linkAt';

export interface SqlSourceViewerProps {
  text: string;
}

const VIEWER_OPTIONS = {
  readOnly: true,
  domReadOnly: true,
  minimap: { enabled: false },
  fontSize: 13,
  lineNumbers: 'on',
  scrollBeyondLastLine: false,
  wordWrap: 'on',
  automaticLayout: true,
  renderLineHighlight: 'none',
  contextmenu: false,
} as const;

export default function SqlSourceViewer({ text }: SqlSourceViewerProps) {
  return (
    <Editor
      language="sql"
      theme="vs-dark"
      value={text}
      loading={<Text size="sm" c="dimmed">Loading editor…</Text>}
      options={VIEWER_OPTIONS}
      onMount={(editor) => followLinksOnCtrlClick(editor)}
    />
  );
}
