import { useEffect, useState } from 'react';
import { Button, Group, SimpleGrid, Stack, Text, Title, Tooltip } from '@mantine/core';
import { Code, SquarePen } from 'lucide-react';
import { dbGetFunctionSource } from '../../api';
import { coreFailureText, ownErrorText } from '../../lib/failureReason';
import { SqlSourcePanel } from '../SqlSource/SqlSourcePanel';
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

const LOAD_FALLBACK = 'Failed to load function source';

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
  const [openProblem, setOpenProblem] = useState<string | null>(null);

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
      <SqlSourcePanel
        title="Source Code"
        text={source}
        loading={loading}
        loadingText="Loading source code..."
        error={error}
        testId="function-source"
        actions={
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
        }
        notice={
          openProblem !== null && (
            <Text c="red" size="sm" mb="sm" role="alert">
              {openProblem}
            </Text>
          )
        }
      />
    </Stack>
  );
}
