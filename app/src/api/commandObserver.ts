// Lets the rest of the page watch every command call settle, without the api layer knowing who
// listens (the connection-health watcher marks servers lost or healed from what it sees).
import type { CommandArgs } from './bridge';

export type CommandSettlement =
  | { cmd: string; args: CommandArgs; ok: true; value: unknown }
  | { cmd: string; args: CommandArgs; ok: false; error: unknown };

type Listener = (settlement: CommandSettlement) => void;

const listeners = new Set<Listener>();

/** Calls `listener` after every command settles; returns the function that stops it. */
export function onCommandSettled(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function notify(settlement: CommandSettlement): void {
  for (const listener of listeners) {
    try {
      listener(settlement);
    } catch {
      // A watcher never changes what the caller receives.
    }
  }
}

/** Passes `pending` through unchanged, telling the listeners how it settled. */
export function observeCommand<T>(cmd: string, args: CommandArgs, pending: Promise<T>): Promise<T> {
  return pending.then(
    (value) => {
      notify({ cmd, args, ok: true, value });
      return value;
    },
    (error: unknown) => {
      notify({ cmd, args, ok: false, error });
      throw error;
    },
  );
}
