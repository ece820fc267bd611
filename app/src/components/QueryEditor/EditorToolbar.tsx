import { Badge, Group, Text, Tooltip } from '@mantine/core';
import { Gauge, History, ListTree, Play, RefreshCw, Sparkles, Square } from 'lucide-react';
import type { TransactionStatus } from '../../api';
import { Button } from '../ui/Button';
import { commandKeyHint } from '../../lib/shortcutHint';
import { partialNoteText, type CompletionProgress } from '../../lib/sql/createSqlCompletionProvider';
import { DatabasePicker } from './DatabasePicker';
import { schemaAgeText } from './schemaAge';
import classes from './EditorToolbar.module.css';

export interface EditorToolbarProps {
  running: boolean;
  hasText: boolean;
  /** The tab session's state after its last run; an open or failed transaction is shown. */
  transactionStatus?: TransactionStatus | null;
  serverId?: string;
  /** The tab's database, shown with the others of the server to switch to (with `onSwitchDatabase`). */
  database?: string;
  onSwitchDatabase?: (database: string) => void;
  schemaLoading: boolean;
  lastRefreshed: Date | null;
  /** How much of the schema snapshot is in while it is incomplete; completion is partial then. */
  schemaProgress?: CompletionProgress | null;
  onRun: () => void;
  onCancel: () => void;
  onRefreshSchema: () => void;
  onFormat: () => void;
  onHistoryClick?: () => void;
  onExplain?: () => void;
  onExplainAnalyze?: () => void;
}

const TRANSACTION_BADGES = {
  inTransaction: {
    color: 'yellow',
    text: 'In transaction',
    hint: "A transaction is open in this tab's session: COMMIT or ROLLBACK ends it. Other tabs do not see its changes.",
  },
  failed: {
    color: 'red',
    text: 'Transaction failed — roll back to continue',
    hint: "A statement failed inside this tab's transaction: the session takes nothing but ROLLBACK until it ends.",
  },
} as const;

function TransactionBadge({ status }: { status?: TransactionStatus | null }) {
  if (status !== 'inTransaction' && status !== 'failed') return null;
  const badge = TRANSACTION_BADGES[status];
  return (
    <Tooltip label={badge.hint} multiline w={280}>
      <Badge role="status" color={badge.color} variant="light" size="sm" radius="sm" style={{ textTransform: 'none' }}>
        {badge.text}
      </Badge>
    </Tooltip>
  );
}

export function EditorToolbar(props: EditorToolbarProps) {
  const { running, hasText, schemaLoading, lastRefreshed } = props;
  return (
    <Group gap="xs" px="xs" py={6} wrap="nowrap" style={{ borderBottom: '1px solid var(--color-border)' }} className={classes.toolbar}>
      {running ? (
        <Button size="xs" variant="secondary" icon={<Square size={14} />} onClick={props.onCancel}>
          Cancel
        </Button>
      ) : (
        <Button size="xs" variant="primary" icon={<Play size={14} />} onClick={props.onRun} disabled={!hasText}>
          Run
        </Button>
      )}
      {props.onExplain && (
        <Tooltip label={`Show the plan without running the statement (${commandKeyHint('E')})`}>
          <Button size="xs" variant="secondary" icon={<ListTree size={14} />} onClick={props.onExplain} disabled={!hasText || running}>
            Explain
          </Button>
        </Tooltip>
      )}
      {props.onExplainAnalyze && (
        <Tooltip label={`Run the statement and show the plan with actual times (${commandKeyHint('Shift+E')}); changes are rolled back`}>
          <Button size="xs" variant="secondary" icon={<Gauge size={14} />} onClick={props.onExplainAnalyze} disabled={!hasText || running}>
            Explain Analyze
          </Button>
        </Tooltip>
      )}
      {props.serverId && props.database !== undefined && props.onSwitchDatabase && (
        <DatabasePicker serverId={props.serverId} database={props.database} onSwitch={props.onSwitchDatabase} />
      )}
      <TransactionBadge status={props.transactionStatus} />
      <Tooltip label="Refresh database schema for autocomplete">
        <Button
          size="xs"
          variant="secondary"
          icon={<RefreshCw size={14} />}
          loading={schemaLoading}
          disabled={schemaLoading}
          onClick={props.onRefreshSchema}
        >
          Refresh Schema
        </Button>
      </Tooltip>
      <Tooltip label="Format SQL (Alt+Shift+F)">
        <Button size="xs" variant="ghost" icon={<Sparkles size={14} />} onClick={props.onFormat} disabled={!hasText}>
          Format
        </Button>
      </Tooltip>
      {props.onHistoryClick && (
        <Tooltip label="Query History">
          <Button size="xs" variant="ghost" icon={<History size={14} />} onClick={props.onHistoryClick}>
            History
          </Button>
        </Tooltip>
      )}
      {/* The hint gives way first when the toolbar is narrow; the buttons keep their labels. */}
      <Text size="xs" c="dimmed" style={{ whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 0, flex: '1 1 0' }}>
        {commandKeyHint('Enter')} runs the statement at the cursor | {commandKeyHint('Shift+Enter')} runs all | Alt+Shift+F to format
      </Text>
      {props.schemaProgress ? (
        <Tooltip label="Completion offers what is loaded so far">
          <Text size="xs" c="dimmed" ml="auto" style={{ whiteSpace: 'nowrap' }}>
            {partialNoteText(props.schemaProgress)}
          </Text>
        </Tooltip>
      ) : (
        lastRefreshed && (
          <Text size="xs" c="dimmed" ml="auto" style={{ whiteSpace: 'nowrap' }}>
            Schema cached {schemaAgeText(lastRefreshed, Date.now())}
          </Text>
        )
      )}
    </Group>
  );
}
