// A stand-in for the window's command bridge in unit tests. Each test names the commands it
// expects; a call of any other command is recorded and fails the test (see setup.ts).
import type { CommandArgs } from '../api';
import { stringifyExact } from '../lib/exactJson';
import type { FailureCode } from '../lib/failureReason';

export type CommandHandler = (args: CommandArgs) => unknown;

/** A handler's answer given as the reply's JSON text, as the core writes it. */
export class ReplyText {
  constructor(readonly valueJson: string) {}
}

export interface BridgeCall {
  cmd: string;
  args: CommandArgs;
}

export interface FakeBridge {
  calls: BridgeCall[];
  /** Calls of commands that no handler was given for. */
  unexpected: BridgeCall[];
  /** Adds or replaces the handler of one command. */
  on: (cmd: string, handler: CommandHandler) => void;
  callsOf: (cmd: string) => CommandArgs[];
}

/** The text the shell rejects with for a command the core does not register. */
export function commandNotFound(cmd: string): string {
  return `Command ${cmd} not found`;
}

/** A handler that answers like the shell does for a command the core does not register. */
export const rejectsAsUnknown =
  (cmd: string): CommandHandler =>
  () => {
    throw commandNotFound(cmd);
  };

const keyringAvailable: CommandHandler = () => ({ available: true, backend: 'secret-service' });
// A run or page load still outstanding after a second asks whether it waits for a lock.
const notWaiting: CommandHandler = () => ({ waiting: false });
const noDatabases: CommandHandler = () => ({ databases: [] });
const emptyCatalog: CommandHandler = () => ({ fingerprint: '0', schemas: [], relations: [], functions: [] });

const RELATION_COUNTS: Record<string, string> = {
  table: 'tables',
  partitionedTable: 'tables',
  view: 'views',
  materializedView: 'materializedViews',
  foreignTable: 'foreignTables',
  sequence: 'sequences',
};

/**
 * The counts beside a schema's categories as the core gives them: the lengths of the lists the
 * test's own handlers answer for that schema (none where the test gives no handler).
 */
function schemaCountsFrom(table: Map<string, CommandHandler>): CommandHandler {
  const listed = async (cmd: string, args: CommandArgs, key: string) => {
    const handler = table.get(cmd);
    return handler ? (((await handler(args)) as Record<string, unknown[]>)[key] ?? []) : [];
  };
  return async (args) => {
    const counts: Record<string, number> = { tables: 0, views: 0, materializedViews: 0, foreignTables: 0, sequences: 0 };
    for (const relation of (await listed('db_list_relations', args, 'relations')) as Array<{ schemaName: string; kind: string }>) {
      if (relation.schemaName === args.schemaName) counts[RELATION_COUNTS[relation.kind]] += 1;
    }
    counts.functions = (await listed('db_list_functions', args, 'functions')).length;
    counts.types = (await listed('db_list_types', args, 'objects')).length;
    counts.indexes = (await listed('db_list_indexes', args, 'indexes')).length;
    return counts;
  };
}

let current: FakeBridge | null = null;

/** A rejection of the core, for a handler to throw: its kind and its text. */
export function rejection(code: FailureCode, message: string): { code: FailureCode; message: string } {
  return { code, message };
}

/**
 * Installs `window.__vantoraInvoke`. A handler's return value resolves the call; what it throws
 * rejects it: a string or a {code, message} object (see `rejection`) as the core's rejection
 * (a bare string with the code "refused"), an Error as a bridge that could not deliver. The arguments are passed through a JSON
 * round trip, as the real bridge does, and asked for the reply's text it answers with the
 * JSON text the real bridge would send (a ReplyText answer is sent as it is).
 */
export function installFakeBridge(handlers: Record<string, CommandHandler> = {}): FakeBridge {
  // The server dialog asks for the keyring's status whenever it opens: available unless a test
  // says otherwise. A slow run is asked about lock waits: none unless a test says otherwise.
  // A connected server's tree lists its databases: none besides the default unless a test says otherwise.
  // An editor asks for the completion snapshot: an empty catalog unless a test says otherwise.
  // A schema's counts are those of the lists its handlers give, unless a test says otherwise.
  const table = new Map(
    Object.entries({ get_storage_status: keyringAvailable, db_lock_wait: notWaiting, db_list_databases: noDatabases, db_catalog_snapshot: emptyCatalog, ...handlers }),
  );
  if (!table.has('db_count_schema_objects')) table.set('db_count_schema_objects', schemaCountsFrom(table));
  const bridge: FakeBridge = {
    calls: [],
    unexpected: [],
    on: (cmd, handler) => table.set(cmd, handler),
    callsOf: (cmd) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args),
  };
  window.__vantoraInvoke = async (cmd: string, args: CommandArgs, options?: { replyText?: boolean }) => {
    const call = { cmd, args: JSON.parse(JSON.stringify(args)) as CommandArgs };
    bridge.calls.push(call);
    const handler = table.get(cmd);
    if (!handler) {
      bridge.unexpected.push(call);
      throw new Error(`fake bridge: unexpected command ${cmd}`);
    }
    let value: unknown;
    try {
      value = await handler(call.args);
    } catch (thrown) {
      if (thrown instanceof Error || !options?.replyText) throw thrown;
      const error = typeof thrown === 'string' ? rejection('refused', thrown) : thrown;
      return `{"ok":false,"error":${JSON.stringify(error)}}`;
    }
    const valueJson = value instanceof ReplyText ? value.valueJson : stringifyExact(value ?? null);
    return options?.replyText ? `{"ok":true,"value":${valueJson}}` : JSON.parse(valueJson);
  };
  current = bridge;
  return bridge;
}

/** Removes the fake bridge and returns the unexpected calls it saw. */
export function uninstallFakeBridge(): BridgeCall[] {
  const unexpected = current?.unexpected ?? [];
  current = null;
  delete window.__vantoraInvoke;
  return unexpected;
}
