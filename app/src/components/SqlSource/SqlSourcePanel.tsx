import { lazy, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Group, Paper, Text, Title, Tooltip } from '@mantine/core';
import { Check, Copy } from 'lucide-react';
import classes from './SqlSourcePanel.module.css';

const SqlSourceViewer = lazy(() => import('./SqlSourceViewer'));

const COPIED_NOTE_MS = 2000;

export interface SqlSourcePanelProps {
  title: string;
  /** The SQL shown; null while it is loading or when it failed. */
  text: string | null;
  loading: boolean;
  loadingText: string;
  error: string | null;
  /** The test id of the highlighted viewer. */
  testId: string;
  /** Buttons shown before Copy. */
  actions?: ReactNode;
  /** A line shown above the text, e.g. why an action could not be done. */
  notice?: ReactNode;
}

/** Copies `text`; `copied` is set for a moment after each copy that succeeded. */
function useCopy(text: string | null) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    if (text === null) return;
    navigator.clipboard.writeText(text).then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_NOTE_MS);
      },
      () => undefined,
    );
  };
  return { copied, copy };
}

/**
 * Read-only SQL with a title and Copy: the plain text shows at once, the highlighted editor
 * replaces it once Monaco is loaded.
 */
export function SqlSourcePanel({ title, text, loading, loadingText, error, testId, actions, notice }: SqlSourcePanelProps) {
  const { copied, copy } = useCopy(text);

  let body;
  if (loading) body = <Text c="dimmed">{loadingText}</Text>;
  else if (error !== null) body = <Text c="red">{error}</Text>;
  else {
    body = (
      <Suspense fallback={<pre className={classes.source}>{text}</pre>}>
        <div className={classes.editor} data-testid={testId}>
          <SqlSourceViewer text={text ?? ''} />
        </div>
      </Suspense>
    );
  }

  return (
    <Paper withBorder p="md" mih={200} className={classes.panel}>
      <Group justify="space-between" mb="sm">
        <Title order={5}>{title}</Title>
        <Group gap="xs">
          {actions}
          <Tooltip label="Copy to clipboard">
            <Button
              size="xs"
              variant="default"
              disabled={text === null}
              leftSection={copied ? <Check size={14} /> : <Copy size={14} />}
              onClick={copy}
            >
              {copied ? 'Copied!' : 'Copy'}
            </Button>
          </Tooltip>
        </Group>
      </Group>
      {notice}
      {body}
    </Paper>
  );
}
