/**
 * The one reader of failures. The core rejects a command with a kind and a text; the bridge
 * turns that into a CommandFailure (an Error carrying the `code`). Code of the page throws
 * ordinary errors. The page acts on the code and shows the text.
 */
import type { FailureCode } from '../api/types';

export type { FailureCode };

/** A command the core rejected: its kind and its text, as the core wrote them. */
export class CommandFailure extends Error {
  readonly code: FailureCode;

  constructor(code: FailureCode, message: string) {
    super(message);
    this.name = 'CommandFailure';
    this.code = code;
  }
}

/**
 * The rejection as it came over the wire ({code, message}) as a CommandFailure; anything else
 * (never sent by the core) is an internal failure, with its text when it is one.
 */
export function commandFailure(wire: unknown): CommandFailure {
  if (wire instanceof CommandFailure) return wire;
  if (typeof wire === 'string') return new CommandFailure('internal', wire);
  const { code, message } = (typeof wire === 'object' && wire !== null ? wire : {}) as { code?: unknown; message?: unknown };
  return new CommandFailure(typeof code === 'string' ? (code as FailureCode) : 'internal', typeof message === 'string' ? message : '');
}

/** The kind of a failure the core reported, or undefined for a failure of the page's own. */
export function failureCode(failure: unknown): FailureCode | undefined {
  return failure instanceof CommandFailure ? failure.code : undefined;
}

/** The core's text of a rejection, or undefined for a failure of the page's own (or an empty text). */
export function coreFailureText(failure: unknown): string | undefined {
  return failure instanceof CommandFailure && failure.message !== '' ? failure.message : undefined;
}

/** The message of an error the page's own code threw (not a rejection of the core), or undefined. */
export function ownErrorText(failure: unknown): string | undefined {
  return failure instanceof Error && !(failure instanceof CommandFailure) ? failure.message : undefined;
}

/**
 * The words of a failure as the core or the code gave them. Used as an activity log entry's
 * details, so that a view that shows a fixed text ("Failed to load") still leaves the real
 * reason on record.
 */
export function failureReason(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  try {
    return JSON.stringify(failure) ?? String(failure);
  } catch {
    return String(failure);
  }
}
