import { afterEach, describe, expect, it } from 'vitest';
import { invokeCommand } from '../../api/bridge';
import { createDatabaseNode, createTableNode } from '../../features/explorer';
import type { FailureCode } from '../../api/types';
import { loadErrorText } from './useNodeLoader';
import { installFakeBridge, rejection, uninstallFakeBridge } from '../../test-utils';
import { commandFailure, coreFailureText, failureCode, failureReason, ownErrorText } from '../../lib/failureReason';

const database = createDatabaseNode('s', { name: 'sales', encoding: 'UTF8', isDefault: false, sizeBytes: null, isTemplate: false, canConnect: true });
const table = createTableNode('s', { schemaName: 'public', tableName: 't', estimatedRowCount: 0, sizeBytes: 0, hasOid: false, primaryKeyColumns: [] });

/** How a rejection of the core reaches the page: through the bridge, as the window sends it. */
async function rejected(code: FailureCode, message: string): Promise<unknown> {
  installFakeBridge({ probe: () => { throw rejection(code, message); } });
  try {
    return await invokeCommand('probe').then(() => undefined, (failure: unknown) => failure);
  } finally {
    uninstallFakeBridge();
  }
}

describe('the failure reader', () => {
  afterEach(() => uninstallFakeBridge());

  // Every kind the core sends keeps its code and its words; what a view shows follows the code,
  // never the text (a database node shows the core's words, other nodes their fixed text).
  it.each<[FailureCode, string]>([
    ['not_connected', "No connection found for server 'x'"],
    ['connection_failed', 'Connection failed: could not connect to server'],
    ['connection_lost', 'Connection lost: server closed the connection unexpectedly'],
    ['reconnected', 'Connection re-established: the statement did not run, because ...'],
    ['query_failed', 'Query failed: db error: ERROR: permission denied for table orders'],
    ['cancelled', 'The export file was not chosen in the save dialog'],
    ['invalid_args', 'command db_list_tables missing required key schemaName'],
    ['not_found', 'Command db_nothing not found'],
    ['conflict', 'Execution 1 is already running'],
    ['file_failed', 'Could not write /tmp/out.csv: No space left on device'],
    ['refused', 'The statement ended the transaction the run is undone by'],
    ['internal', 'Command db_list_tables failed: bad reply'],
  ])('%s', async (code, message) => {
    const failure = await rejected(code, message);
    expect(failureCode(failure)).toBe(code);
    expect(coreFailureText(failure)).toBe(message);
    expect(ownErrorText(failure)).toBeUndefined();
    expect(failureReason(failure)).toBe(message);
    expect(loadErrorText(failure, database)).toBe(message);
    expect(loadErrorText(failure, table)).toBe('Failed to load');
  });

  it.each([
    ['an error of the page', new Error('Unexpected token'), undefined, undefined, 'Unexpected token', 'Unexpected token'],
    ['an empty rejection', commandFailure({ code: 'refused', message: '' }), 'refused', undefined, undefined, 'Failed to load'],
    ['an error without a code on the wire', commandFailure({ odd: true }), 'internal', undefined, undefined, 'Failed to load'],
    ['a bare text on the wire', commandFailure('words'), 'internal', 'words', undefined, 'words'],
  ])('%s', (_name, failure, code, coreText, ownText, shownOnDatabase) => {
    expect(failureCode(failure)).toBe(code);
    expect(coreFailureText(failure)).toBe(coreText);
    expect(ownErrorText(failure)).toBe(ownText);
    expect(loadErrorText(failure, database)).toBe(shownOnDatabase);
  });
});
