import { Badge, Group, Paper, SimpleGrid, Stack, Text, Title } from '@mantine/core';
import { Key, Layers, ListOrdered } from 'lucide-react';
import classes from './IndexView.module.css';
import { DetailField } from '../ui/DetailField';

export interface IndexViewProps {
  schemaName: string;
  tableName: string;
  indexName: string;
  columns: string[];
  isUnique: boolean;
  isPrimary: boolean;
}

function indexKind(isPrimary: boolean, isUnique: boolean): string {
  if (isPrimary) return 'Primary Key';
  return isUnique ? 'Unique Index' : 'Non-Unique Index';
}

/** An index's table, columns in index order and kind, as the explorer saw them when the tab was opened. */
export function IndexView({ schemaName, tableName, indexName, columns, isUnique, isPrimary }: IndexViewProps) {
  return (
    <Stack p="lg" gap="lg" className={classes.view}>
      <Group gap="xs">
        <ListOrdered size={20} />
        <Title order={3}>{indexName}</Title>
        {isPrimary ? <Badge color="blue">Primary Key</Badge> : isUnique && <Badge color="green">Unique</Badge>}
      </Group>

      <SimpleGrid cols={2}>
        <DetailField label="Schema" value={schemaName} />
        <DetailField label="Table" value={tableName} />
      </SimpleGrid>

      <Paper withBorder p="md">
        <Group gap="xs" mb="sm">
          <Layers size={16} />
          <Title order={5}>Indexed Columns</Title>
        </Group>
        <Stack gap={6}>
          {columns.map((column, i) => (
            <Group key={`${i}:${column}`} gap="xs" data-testid="indexed-column">
              <span className={classes.position}>{i + 1}</span>
              <Key size={14} />
              <Text ff="monospace" size="sm">
                {column}
              </Text>
            </Group>
          ))}
        </Stack>
      </Paper>

      <Paper withBorder p="md">
        <Title order={5} mb="sm">
          Properties
        </Title>
        <SimpleGrid cols={2}>
          <DetailField label="Type" value={indexKind(isPrimary, isUnique)} />
          <DetailField label="Column Count" value={String(columns.length)} />
        </SimpleGrid>
      </Paper>
    </Stack>
  );
}
