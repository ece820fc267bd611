import { useEffect, useState } from 'react';
import { Group, SimpleGrid, Stack, Text, Title } from '@mantine/core';
import { FileCode } from 'lucide-react';
import { dbGetObjectDdl, type DdlKind } from '../../api';
import { coreFailureText, ownErrorText } from '../../lib/failureReason';
import { SqlSourcePanel } from '../SqlSource/SqlSourcePanel';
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

const LOAD_FALLBACK = 'Failed to load the definition';

/** The core rejects with a clear text (an unknown object names itself); show it. */
function failureText(failure: unknown): string {
  return coreFailureText(failure) ?? ownErrorText(failure) ?? LOAD_FALLBACK;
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
      <SqlSourcePanel title="DDL" text={ddl} loading={loading} loadingText="Loading definition..." error={error} testId="object-ddl" />
    </Stack>
  );
}
