import { useState, type ReactNode } from 'react';
import { Group, Paper, SimpleGrid, Table, Text } from '@mantine/core';
import { Activity } from 'lucide-react';
import { Button } from '../ui/Button';
import type { DatabaseFunction, DatabaseIndex, DatabaseStats, DatabaseUser } from '../../api';
import { formatByteSize } from '../../lib/format';
import { openActivityTab } from '../ActivityView/openActivityTab';
import { SECTIONS, useDashboardSection, type Section } from './useDashboardSection';
import classes from './ServerDashboard.module.css';

const SECTION_LABELS: Record<Section, string> = {
  stats: 'Stats',
  users: 'Users',
  functions: 'Functions',
  indexes: 'Indexes',
};

const tick = (flag: boolean) => (flag ? '✓' : '');

/** A server's statistics, roles, functions and indexes, one section at a time. */
export interface ServerDashboardProps {
  serverId: string;
}

export function ServerDashboard({ serverId }: ServerDashboardProps) {
  const [section, setSection] = useState<Section>('stats');
  const data = useDashboardSection(serverId, section);

  let content: ReactNode;
  if (data.loading) content = <Text c="dimmed">Loading...</Text>;
  else if (data.error !== null) content = <Text c="red">{data.error}</Text>;
  else if (section === 'stats') content = data.stats && <StatsCards stats={data.stats} />;
  else if (section === 'users') content = <UsersTable users={data.users} />;
  else if (section === 'functions') content = <FunctionsTable functions={data.functions} />;
  else content = <IndexesTable indexes={data.indexes} />;

  return (
    <div className={classes.dashboard}>
      <Group gap="xs" mb="md">
        {SECTIONS.map((name) => (
          <Button
            key={name}
            size="xs"
            variant={name === section ? 'primary' : 'secondary'}
            aria-pressed={name === section}
            onClick={() => setSection(name)}
          >
            {SECTION_LABELS[name]}
          </Button>
        ))}
        <Button size="xs" variant="secondary" icon={<Activity size={14} />} style={{ marginLeft: 'auto' }} onClick={() => openActivityTab(serverId)}>
          Activity
        </Button>
      </Group>
      {content}
    </div>
  );
}

function StatCard({ caption, children, wide }: { caption: string; children: ReactNode; wide?: boolean }) {
  return (
    <Paper withBorder p="md" className={wide ? classes.wide : undefined}>
      <Text size="xs" c="dimmed" tt="uppercase" fw={600}>
        {caption}
      </Text>
      {children}
    </Paper>
  );
}

function StatsCards({ stats }: { stats: DatabaseStats }) {
  const value = (text: string | number) => (
    <Text size="xl" fw={700}>
      {text}
    </Text>
  );
  return (
    <SimpleGrid cols={{ base: 2, md: 3 }}>
      <StatCard caption="Database">{value(stats.databaseName)}</StatCard>
      <StatCard caption="Size">{value(formatByteSize(stats.sizeBytes))}</StatCard>
      <StatCard caption="Tables">{value(stats.tableCount)}</StatCard>
      <StatCard caption="Indexes">{value(stats.indexCount)}</StatCard>
      <StatCard caption="Connections">{value(`${stats.activeConnections} / ${stats.maxConnections}`)}</StatCard>
      <StatCard caption="PostgreSQL Version" wide>
        <Text size="sm" ff="monospace">
          {stats.postgresVersion}
        </Text>
      </StatCard>
    </SimpleGrid>
  );
}

/** The core lists at most this many functions or indexes of the whole database. */
export const SERVER_LISTING_CAP = 500;

/** Under a listing the core cut at its cap: says so, and where the whole list is. */
function capNote(count: number, what: string): ReactNode {
  if (count < SERVER_LISTING_CAP) return null;
  return (
    <Text size="sm" c="dimmed" mt="xs" data-testid="listing-cap">
      {`First ${SERVER_LISTING_CAP} ${what} of the database, by schema and name: the list stops there. A schema's ${what} are all listed under it in the tree.`}
    </Text>
  );
}

function DataTable({ headers, children, note }: { headers: string[]; children: ReactNode; note?: ReactNode }) {
  return (
    <>
      <Table highlightOnHover striped={false} className={classes.table}>
        <Table.Thead>
          <Table.Tr>
            {headers.map((header) => (
              <Table.Th key={header} className={classes.nowrap}>
                {header}
              </Table.Th>
            ))}
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>{children}</Table.Tbody>
      </Table>
      {note}
    </>
  );
}

function Mono({ children }: { children: string }) {
  return (
    <Text span size="xs" ff="monospace">
      {children}
    </Text>
  );
}

function UsersTable({ users }: { users: DatabaseUser[] }) {
  return (
    <DataTable headers={['Name', 'Superuser', 'Can Login', 'Create DB', 'Create Role', 'Member Of']}>
      {users.map((user) => (
        <Table.Tr key={user.name}>
          <Table.Td>{user.name}</Table.Td>
          <Table.Td>{tick(user.isSuperuser)}</Table.Td>
          <Table.Td>{tick(user.canLogin)}</Table.Td>
          <Table.Td>{tick(user.canCreateDb)}</Table.Td>
          <Table.Td>{tick(user.canCreateRole)}</Table.Td>
          <Table.Td>{user.memberOf.length > 0 ? user.memberOf.join(', ') : '-'}</Table.Td>
        </Table.Tr>
      ))}
    </DataTable>
  );
}

function FunctionsTable({ functions }: { functions: DatabaseFunction[] }) {
  return (
    <DataTable headers={['Schema', 'Name', 'Arguments', 'Returns', 'Language']} note={capNote(functions.length, 'functions')}>
      {functions.map((fn, i) => (
        <Table.Tr key={`${fn.schemaName}.${fn.functionName}(${fn.arguments})#${i}`}>
          <Table.Td>{fn.schemaName}</Table.Td>
          <Table.Td>{fn.functionName}</Table.Td>
          <Table.Td>
            <Mono>{fn.arguments === '' ? '-' : fn.arguments}</Mono>
          </Table.Td>
          <Table.Td>
            <Mono>{fn.returnType}</Mono>
          </Table.Td>
          <Table.Td>{fn.language}</Table.Td>
        </Table.Tr>
      ))}
    </DataTable>
  );
}

function IndexesTable({ indexes }: { indexes: DatabaseIndex[] }) {
  return (
    <DataTable headers={['Schema', 'Table', 'Index', 'Columns', 'Type', 'Unique', 'Size']} note={capNote(indexes.length, 'indexes')}>
      {indexes.map((index) => (
        <Table.Tr key={`${index.schemaName}.${index.indexName}`}>
          <Table.Td>{index.schemaName}</Table.Td>
          <Table.Td>{index.tableName}</Table.Td>
          <Table.Td>{index.indexName}</Table.Td>
          <Table.Td>
            <Mono>{index.columns.join(', ')}</Mono>
          </Table.Td>
          <Table.Td>{index.indexType}</Table.Td>
          <Table.Td>{tick(index.isUnique)}</Table.Td>
          <Table.Td>{formatByteSize(index.sizeBytes)}</Table.Td>
        </Table.Tr>
      ))}
    </DataTable>
  );
}
