import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { Button, Group, Paper, SimpleGrid, Stack, Text, Title, Tooltip } from '@mantine/core';
import { Check, Copy, FileCode } from 'lucide-react';
import { dbGetObjectDdl, type DdlKind } from '../../api';
import { DetailField } from '../ui/DetailField';
import classes from './ObjectView.module.css';

/** The object a DDL is asked for, as db_get_object_ddl names it. */
export interface ObjectRef {
  kind: DdlKind;
  schemaName: string;
  name: string;
  tableName?: string;
  arguments?: string;
}

export interface ObjectViewProps {
  object: ObjectRef;
  serverId: string;
  /** The object's database (undefined: the server's default). */
  database?: string;
  /** Facts the tree already knows (a definition, a comment), shown before the core's. */
  knownProperties?: { name: string; value: string }[];
}

const SqlSourceViewer = lazy(() => import('../FunctionView/SqlSourceViewer'));

const LOAD_FALLBACK = 'Failed to load the definition';
const COPIED_NOTE_MS = 2000;

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string' && failure !== '') return failure;
  return LOAD_FALLBACK;
}

interface DdlState {
  ddl: string | null;
  properties: { name: string; value: string }[];
  loading: boolean;
  error: string | null;
}

function useObjectDdl(object: ObjectRef, serverId: string, database?: string): DdlState {
  const [state, setState] = useState<DdlState>({ ddl: null, properties: [], loading: true, error: null });
  const { kind, schemaName, name, tableName, arguments: args } = object;
  useEffect(() => {
    let current = true;
    setState((previous) => ({ ...previous, loading: true, error: null }));
    dbGetObjectDdl(serverId, { kind, schemaName, name, tableName, arguments: args }, database)
      .then((result) => current && setState((p) => ({ ...p, ddl: result.ddl, properties: result.properties })))
      .catch((failure: unknown) => {
        if (current) setState((p) => ({ ...p, error: failureText(failure) }));
      })
      .finally(() => current && setState((p) => ({ ...p, loading: false })));
    return () => {
      current = false;
    };
  }, [kind, schemaName, name, tableName, args, serverId, database]);
  return state;
}

const KIND_LABELS: Record<DdlKind, string> = {
  table: 'Table',
  view: 'View',
  materializedView: 'Materialized view',
  sequence: 'Sequence',
  index: 'Index',
  constraint: 'Constraint',
  trigger: 'Trigger',
  function: 'Function',
  type: 'Type',
  extension: 'Extension',
};

/** An object's properties and the SQL that re-creates it, read-only, with Copy. */
export function ObjectView({ object, serverId, database, knownProperties = [] }: ObjectViewProps) {
  const { ddl, properties, loading, error } = useObjectDdl(object, serverId, database);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const copy = () => {
    if (ddl === null) return;
    navigator.clipboard.writeText(ddl).then(
      () => {
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_NOTE_MS);
      },
      () => undefined,
    );
  };

  let body;
  if (loading) body = <Text c="dimmed">Loading definition...</Text>;
  else if (error !== null) body = <Text c="red">{error}</Text>;
  else {
    const plain = <pre className={classes.source}>{ddl}</pre>;
    body = (
      <Suspense fallback={plain}>
        <div className={classes.editor} data-testid="object-ddl">
          <SqlSourceViewer text={ddl ?? ''} />
        </div>
      </Suspense>
    );
  }

  const qualified = object.kind === 'extension' ? object.name : `${object.schemaName}.${object.name}`;
  const shown = [
    ...(object.tableName === undefined ? [] : [{ name: 'Table', value: `${object.schemaName}.${object.tableName}` }]),
    ...knownProperties,
    ...properties.filter((p) => p.name !== 'Table' && !knownProperties.some((known) => known.name === p.name)),
  ];
  return (
    <Stack p="lg" gap="lg" className={classes.view}>
      <div>
        <Group gap="xs">
          <FileCode size={20} color="var(--color-accent, #228be6)" />
          <Title order={3}>{object.name}</Title>
        </Group>
        <Text ff="monospace" c="dimmed" size="sm">
          {`${KIND_LABELS[object.kind]} ${qualified}`}
        </Text>
      </div>
      {shown.length > 0 && (
        <SimpleGrid cols={3} data-testid="object-properties">
          {shown.map((property) => (
            <DetailField key={property.name} label={property.name} value={property.value} />
          ))}
        </SimpleGrid>
      )}
      <Paper withBorder p="md" mih={200} className={classes.ddlPanel}>
        <Group justify="space-between" mb="sm">
          <Title order={5}>DDL</Title>
          <Tooltip label="Copy to clipboard">
            <Button
              size="xs"
              variant="default"
              disabled={ddl === null}
              leftSection={copied ? <Check size={14} /> : <Copy size={14} />}
              onClick={copy}
            >
              {copied ? 'Copied!' : 'Copy'}
            </Button>
          </Tooltip>
        </Group>
        {body}
      </Paper>
    </Stack>
  );
}
