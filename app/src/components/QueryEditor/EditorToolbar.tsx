import { Group, Text, Tooltip } from '@mantine/core';
import { History, Play, RefreshCw, Sparkles, Square } from 'lucide-react';
import { Button } from '../ui/Button';
import { schemaAgeText } from './schemaAge';

export interface EditorToolbarProps {
  running: boolean;
  hasText: boolean;
  schemaLoading: boolean;
  lastRefreshed: Date | null;
  onRun: () => void;
  onCancel: () => void;
  onRefreshSchema: () => void;
  onFormat: () => void;
  onHistoryClick?: () => void;
}

export function EditorToolbar(props: EditorToolbarProps) {
  const { running, hasText, schemaLoading, lastRefreshed } = props;
  return (
    <Group gap="xs" px="xs" py={6} wrap="nowrap" style={{ borderBottom: '1px solid var(--color-border)' }}>
      {running ? (
        <Button size="xs" variant="secondary" icon={<Square size={14} />} onClick={props.onCancel}>
          Cancel
        </Button>
      ) : (
        <Button size="xs" variant="primary" icon={<Play size={14} />} onClick={props.onRun} disabled={!hasText}>
          Run
        </Button>
      )}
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
      <Text size="xs" c="dimmed" style={{ whiteSpace: 'nowrap' }}>
        ⌘+Enter to execute | Alt+Shift+F to format
      </Text>
      {lastRefreshed && (
        <Text size="xs" c="dimmed" ml="auto" style={{ whiteSpace: 'nowrap' }}>
          Schema cached {schemaAgeText(lastRefreshed, Date.now())}
        </Text>
      )}
    </Group>
  );
}
