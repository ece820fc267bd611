import { Badge, Text, Tooltip } from '@mantine/core';
import type { NodeOf, TreeNode } from '../../features/explorer';
import { formatByteSize, formatCount } from '../../lib/format';
import { selectLostMessage, selectStatus, useServerStore } from '../../stores/useServerStore';
import classes from './ServerExplorer.module.css';

/**
 * The status dot of a server. Its status class also colours the pictogram that follows it in the row,
 * so only this element subscribes to the server's status.
 */
function ServerStatusDot({ serverId }: { serverId: string }) {
  const status = useServerStore(selectStatus(serverId));
  const lostMessage = useServerStore(selectLostMessage(serverId));
  const shown = lostMessage === undefined ? status : 'lost';
  return (
    <Tooltip label={lostMessage ?? status}>
      <span className={classes.statusDot} data-status={shown} aria-label={shown} />
    </Tooltip>
  );
}

/** A connected server whose session ended: its next command opens it again. */
function ServerLostBadge({ serverId }: { serverId: string }) {
  const lostMessage = useServerStore(selectLostMessage(serverId));
  if (lostMessage === undefined) return null;
  return (
    <Tooltip label={lostMessage}>
      <Badge size="xs" color="red" variant="light" data-testid="server-lost">
        connection lost
      </Badge>
    </Tooltip>
  );
}

function ServerConnectingBadge({ serverId }: { serverId: string }) {
  const status = useServerStore(selectStatus(serverId));
  if (status !== 'connecting') return null;
  return (
    <Badge size="xs" color="yellow" variant="light">
      connecting...
    </Badge>
  );
}

function CountBadge({ children }: { children: string | number }) {
  return (
    <Badge size="xs" color="gray" variant="light" className={classes.badge}>
      {children}
    </Badge>
  );
}

function Meta({ children, color }: { children: string; color?: string }) {
  return (
    <Text span size="xs" c={color ?? 'dimmed'} className={classes.meta} title={children}>
      {children}
    </Text>
  );
}

export function renderPrefix(node: TreeNode) {
  return node.type === 'server' ? <ServerStatusDot serverId={node.metadata.serverId} /> : null;
}

export function renderBadge(node: TreeNode) {
  switch (node.type) {
    case 'server':
      return (
        <>
          <ServerConnectingBadge serverId={node.metadata.serverId} />
          <ServerLostBadge serverId={node.metadata.serverId} />
        </>
      );
    case 'category':
      return node.metadata.itemCount > 0 ? <CountBadge>{node.metadata.itemCount}</CountBadge> : null;
    case 'queryEditor':
      return <CountBadge>{`${node.metadata.queryCount}/${node.metadata.maxQueries}`}</CountBadge>;
    default:
      return null;
  }
}

function rowsMeta(rowCount: number) {
  return rowCount > 0 ? <Meta>{`${formatCount(rowCount)} rows`}</Meta> : null;
}

export function renderMeta(node: TreeNode) {
  switch (node.type) {
    case 'query':
      return node.metadata.isDirty ? <Meta color="yellow">●</Meta> : null;
    case 'column':
      return node.metadata.isPrimaryKey ? <Meta>PK</Meta> : null;
    case 'table':
      if (node.metadata.relationKind === 'partitionedTable') return <Meta>partitioned</Meta>;
      return rowsMeta(node.metadata.rowCount);
    case 'function': {
      const { functionKind, returnType } = node.metadata;
      if (functionKind === 'procedure' || functionKind === 'aggregate') return <Meta>{functionKind}</Meta>;
      return returnType ? <Meta>{`→ ${returnType}`}</Meta> : null;
    }
    case 'materializedView':
    case 'foreignTable':
      return rowsMeta(node.metadata.rowCount);
    case 'constraint':
    case 'type':
      return node.metadata.objectKind ? <Meta>{node.metadata.objectKind}</Meta> : null;
    case 'extension':
      return node.metadata.detail ? <Meta>{node.metadata.detail}</Meta> : null;
    case 'index':
      return node.metadata.isUnique ? <Meta>UNIQUE</Meta> : null;
    case 'user':
      return node.metadata.isSuperuser ? <Meta>superuser</Meta> : null;
    case 'database':
      return databaseMeta(node);
    default:
      return null;
  }
}

/** A database's size and encoding, "default" for the server's own, or why it cannot be opened. */
function databaseMeta(node: NodeOf<'database'>) {
  const { metadata } = node;
  if (metadata.unreachableReason !== undefined) return <Meta color="red">{metadata.unreachableReason}</Meta>;
  const parts = [
    ...(metadata.isDefault ? ['default'] : []),
    ...(metadata.sizeBytes === undefined ? [] : [formatByteSize(metadata.sizeBytes)]),
    ...(metadata.encoding ? [metadata.encoding] : []),
  ];
  return parts.length > 0 ? <Meta>{parts.join(' · ')}</Meta> : null;
}
