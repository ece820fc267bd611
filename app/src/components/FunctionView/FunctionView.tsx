import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { Button, Group, Paper, SimpleGrid, Stack, Text, Title, Tooltip } from '@mantine/core';
import { Check, Code, Copy, SquarePen } from 'lucide-react';
import { dbGetFunctionSource } from '../../api';
import { coreFailureText, ownErrorText } from '../../lib/failureReason';
import classes from './FunctionView.module.css';
import { DetailField } from '../ui/DetailField';
import { openInQueryTab } from './openInQueryTab';

export interface FunctionViewProps {
  schemaName: string;
  functionName: string;
  args: string;
  returnType: string;
  serverId: string;
  /** The function's database (undefined: the server's default). */
  database?: string;
}

const SqlSourceViewer = lazy(() => import('./SqlSourceViewer'));

const LOAD_FALLBACK = 'Failed to load function source';
const COPIED_NOTE_MS = 2000;

/** The core rejects with a clear text (an unknown routine names itself); show it. */
function failureText(failure: unknown): string {
  return coreFailureText(failure) ?? ownErrorText(failure) ?? LOAD_FALLBACK;
}

interface SourceState {
  source: string | null;
  language: string | null;
  loading: boolean;
  error: string | null;
}

function useFunctionSource(
  schemaName: string,
  functionName: string,
  args: string,
  serverId: string,
  database?: string,
): SourceState {
  const [state, setState] = useState<SourceState>({ source: null, language: null, loading: true, error: null });
  useEffect(() => {
    let current = true;
    setState((previous) => ({ ...previous, loading: true, error: null }));
    dbGetFunctionSource(serverId, schemaName, functionName, args, database)
      .then((result) => current && setState((p) => ({ ...p, source: result.source, language: result.language })))
      .catch((failure: unknown) => {
        if (current) setState((p) => ({ ...p, error: failureText(failure) }));
      })
      .finally(() => current && setState((p) => ({ ...p, loading: false })));
    return () => {
      current = false;
    };
  }, [schemaName, functionName, args, serverId, database]);
  return state;
}

/** A function's signature, language and source text (read-only, highlighted). */
export function FunctionView({ schemaName, functionName, args, returnType, serverId, database }: FunctionViewProps) {
  const { source, language, loading, error } = useFunctionSource(schemaName, functionName, args, serverId, database);
  const [copied, setCopied] = useState(false);
  const [openProblem, setOpenProblem] = useState<string | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const copy = () => {
    if (source === null) return;
    navigator.clipboard.writeText(source).then(
      () => {
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_NOTE_MS);
      },
      () => undefined,
    );
  };

  let body;
  if (loading) body = <Text c="dimmed">Loading source code...</Text>;
  else if (error !== null) body = <Text c="red">{error}</Text>;
  else {
    // The plain text shows at once; the highlighted editor replaces it once Monaco is loaded.
    const plain = <pre className={classes.source}>{source}</pre>;
    body = (
      <Suspense fallback={plain}>
        <div className={classes.editor} data-testid="function-source">
          <SqlSourceViewer text={source ?? ''} />
        </div>
      </Suspense>
    );
  }

  return (
    <Stack p="lg" gap="lg" className={classes.view}>
      <div>
        <Group gap="xs">
          <Code size={20} color="var(--color-accent, #228be6)" />
          <Title order={3}>{functionName}</Title>
        </Group>
        <Text ff="monospace" c="dimmed" size="sm">
          {`${schemaName}.${functionName}(${args}) → ${returnType}`}
        </Text>
      </div>
      <SimpleGrid cols={3}>
        <DetailField label="Schema" value={schemaName} />
        <DetailField label="Language" value={language ?? 'Loading...'} />
        <DetailField label="Return Type" value={returnType} />
      </SimpleGrid>
      <Paper withBorder p="md" mih={200} className={classes.sourcePanel}>
        <Group justify="space-between" mb="sm">
          <Title order={5}>Source Code</Title>
          <Group gap="xs">
            <Tooltip label="A new query tab holding this definition, to change and run">
              <Button
                size="xs"
                variant="default"
                disabled={source === null}
                leftSection={<SquarePen size={14} />}
                onClick={() => source !== null && setOpenProblem(openInQueryTab(serverId, source))}
              >
                Open in query tab
              </Button>
            </Tooltip>
            <Tooltip label="Copy to clipboard">
              <Button
                size="xs"
                variant="default"
                disabled={source === null}
                leftSection={copied ? <Check size={14} /> : <Copy size={14} />}
                onClick={copy}
              >
                {copied ? 'Copied!' : 'Copy'}
              </Button>
            </Tooltip>
          </Group>
        </Group>
        {openProblem !== null && (
          <Text c="red" size="sm" mb="sm" role="alert">
            {openProblem}
          </Text>
        )}
        {body}
      </Paper>
    </Stack>
  );
}
