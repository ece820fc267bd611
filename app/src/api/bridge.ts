// The page's only door to the native core. The window injects `window.__vantoraInvoke`;
// asked for the reply's text, it resolves with the core's JSON reply, which is read here with
// integers kept exact, or it rejects when the message could not be delivered.

import { bigIntsAsStrings, parseJsonExact } from '../lib/exactJson';
import { commandFailure } from '../lib/failureReason';

import { observeCommand } from './commandObserver';

export type CommandArgs = Record<string, unknown>;

type BridgeInvoke = (cmd: string, args: CommandArgs, options?: InvokeOptions) => Promise<unknown>;

/** `replyText`: resolve with the reply's JSON text ({"ok":…}) instead of its parsed value. */
export interface InvokeOptions {
  replyText?: boolean;
}

declare global {
  interface Window {
    __vantoraInvoke?: BridgeInvoke;
  }
}

interface Reply {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

/**
 * An argument whose value is undefined is left out of the object sent; a BigInt (an exact
 * integer read from a reply) is sent as its digits, which the server reads as the number.
 */
function sentMembers(args: CommandArgs): CommandArgs {
  return Object.fromEntries(
    Object.entries(args)
      .filter(([, value]) => value !== undefined)
      .map(([name, value]) => [name, bigIntsAsStrings(value)]),
  );
}

export async function invokeCommand<T>(cmd: string, args: CommandArgs = {}): Promise<T> {
  const invoke = window.__vantoraInvoke;
  if (typeof invoke !== 'function') {
    throw new Error(`The command bridge is not available (command ${cmd})`);
  }
  return observeCommand(cmd, args, settle<T>(invoke(cmd, sentMembers(args), { replyText: true })));
}

/**
 * The reply text read with integers kept exact. A not-ok reply rejects with a CommandFailure:
 * the core's code and text ({code, message} on the wire).
 */
async function settle<T>(pending: Promise<unknown>): Promise<T> {
  const answer = await pending;
  if (typeof answer !== 'string') return answer as T; // a bridge that answers with values
  const reply = parseJsonExact(answer) as Reply;
  if (reply.ok === true) return reply.value as T;
  throw commandFailure(reply.error);
}
