import { ActionIcon, Button, Group } from '@mantine/core';
import { Power, Square } from 'lucide-react';
import type { ActivitySession, BackendSignal } from '../../api';

// The server's own processes (checkpointer, WAL writer, …) are not the user's to stop; client
// sessions and autovacuum workers are.
const SIGNALLABLE = new Set(['client backend', 'autovacuum worker']);

export function canSignal(session: ActivitySession): boolean {
  return session.backendType === undefined || SIGNALLABLE.has(session.backendType);
}

const HINTS: Record<BackendSignal, string> = {
  cancel: 'Cancel its running statement',
  terminate: 'Terminate: disconnect the session',
};

/**
 * Cancel and Terminate for one session, as words or (`icons`, where room is short) as
 * pictograms; nothing for a process of the server itself.
 */
export function SignalButtons({
  session,
  onSignal,
  icons = false,
}: {
  session: ActivitySession;
  onSignal: (session: ActivitySession, signal: BackendSignal) => void;
  icons?: boolean;
}) {
  if (!canSignal(session)) return null;
  if (icons) {
    const icon = (signal: BackendSignal) => (
      <ActionIcon
        size="sm"
        variant="subtle"
        color={signal === 'cancel' ? 'gray' : 'red'}
        aria-label={`${signal === 'cancel' ? 'Cancel' : 'Terminate'} pid ${session.pid}`}
        title={HINTS[signal]}
        onClick={(event) => {
          event.stopPropagation();
          onSignal(session, signal);
        }}
      >
        {signal === 'cancel' ? <Square size={13} /> : <Power size={14} />}
      </ActionIcon>
    );
    return (
      <Group gap={2} wrap="nowrap">
        {icon('cancel')}
        {icon('terminate')}
      </Group>
    );
  }
  return (
    <Group gap={4} wrap="nowrap">
      <Button
        size="compact-xs"
        variant="subtle"
        color="gray"
        aria-label={`Cancel pid ${session.pid}`}
        title={HINTS.cancel}
        onClick={(event) => {
          event.stopPropagation();
          onSignal(session, 'cancel');
        }}
      >
        Cancel
      </Button>
      <Button
        size="compact-xs"
        variant="subtle"
        color="red"
        aria-label={`Terminate pid ${session.pid}`}
        title={HINTS.terminate}
        onClick={(event) => {
          event.stopPropagation();
          onSignal(session, 'terminate');
        }}
      >
        Terminate
      </Button>
    </Group>
  );
}
