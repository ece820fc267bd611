import { Code, Stack, Text } from '@mantine/core';
import { modals } from '@mantine/modals';
import { dbSignalBackend, type ActivitySession, type BackendSignal } from '../../api';
import { failureReason } from '../../lib/failureReason';
import { activityLogStore } from '../../stores/activityLogStore';

export interface SignalOutcome {
  ok: boolean;
  text: string;
}

const WORDS: Record<BackendSignal, { title: string; confirm: string; keep: string; done: string; verb: string; effect: string }> = {
  cancel: {
    title: 'Cancel the statement of pid',
    confirm: 'Cancel statement',
    keep: "Don't cancel",
    done: 'Cancelled',
    verb: 'cancel',
    effect: 'The statement it runs now stops with an error; the session stays connected. An open transaction is left failed.',
  },
  terminate: {
    title: 'Terminate pid',
    confirm: 'Terminate session',
    keep: "Don't terminate",
    done: 'Terminated',
    verb: 'terminate',
    effect: 'The session is disconnected: its running statement stops and its open transaction is rolled back.',
  },
};

/** "pid 42 (alice on shop)". */
export function describeSession(session: ActivitySession): string {
  const who = [session.user, session.database && `on ${session.database}`].filter(Boolean).join(' ');
  return who ? `pid ${session.pid} (${who})` : `pid ${session.pid}`;
}

/** Sends the signal and logs what came of it; never rejects. */
export async function signalSession(serverId: string, session: ActivitySession, signal: BackendSignal): Promise<SignalOutcome> {
  const words = WORDS[signal];
  const log = activityLogStore.getState();
  let error: string;
  try {
    const response = await dbSignalBackend(serverId, session.pid, signal);
    if (response.success) {
      const text = `${words.done} pid ${session.pid}`;
      log.addEntry('info', text, session.query ? `${describeSession(session)}\n\n${session.query}` : describeSession(session), 'activity');
      return { ok: true, text };
    }
    error = response.error ?? `The server did not ${words.verb} pid ${session.pid}`;
  } catch (failure) {
    error = failureReason(failure);
  }
  log.addEntry('error', `Failed to ${words.verb} pid ${session.pid}`, error, 'activity');
  return { ok: false, text: error };
}

/**
 * Asks before cancelling or terminating a session, naming it and showing its statement; once
 * agreed, signals it and hands the outcome on.
 */
export function confirmSignal(
  serverId: string,
  session: ActivitySession,
  signal: BackendSignal,
  onOutcome: (outcome: SignalOutcome) => void,
): void {
  const words = WORDS[signal];
  modals.openConfirmModal({
    title: `${words.title} ${session.pid}?`,
    size: 'lg',
    children: (
      <Stack gap="sm">
        <Text size="sm">
          {describeSession(session)}
          {session.application ? `, ${session.application}` : ''}
          {session.state ? ` — ${session.state}` : ''}
        </Text>
        {session.own && (
          <Text size="sm" c="yellow">
            This is one of this tool&apos;s own sessions.
          </Text>
        )}
        {session.query ? (
          <Code block style={{ maxHeight: 240, overflow: 'auto', whiteSpace: 'pre-wrap', wordBreak: 'break-word' }}>
            {session.query}
          </Code>
        ) : (
          <Text size="sm" c="dimmed">
            No statement recorded.
          </Text>
        )}
        <Text size="sm" c="dimmed">
          {words.effect}
        </Text>
      </Stack>
    ),
    labels: { confirm: words.confirm, cancel: words.keep },
    confirmProps: { color: 'red' },
    onConfirm: () => {
      void signalSession(serverId, session, signal).then(onOutcome);
    },
  });
}
