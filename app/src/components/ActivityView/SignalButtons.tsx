import { Button, Group } from '@mantine/core';
import type { ActivitySession, BackendSignal } from '../../api';

// The server's own processes (checkpointer, WAL writer, …) are not the user's to stop; client
// sessions and autovacuum workers are.
const SIGNALLABLE = new Set(['client backend', 'autovacuum worker']);

export function canSignal(session: ActivitySession): boolean {
  return session.backendType === undefined || SIGNALLABLE.has(session.backendType);
}

/** Cancel and Terminate for one session; nothing for a process of the server itself. */
export function SignalButtons({
  session,
  onSignal,
}: {
  session: ActivitySession;
  onSignal: (session: ActivitySession, signal: BackendSignal) => void;
}) {
  if (!canSignal(session)) return null;
  return (
    <Group gap={4} wrap="nowrap">
      <Button
        size="compact-xs"
        variant="subtle"
        color="gray"
        aria-label={`Cancel pid ${session.pid}`}
        title="Cancel its running statement"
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
        title="Disconnect the session"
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
