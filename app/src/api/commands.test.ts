import { describe, expect, it } from 'vitest';
import { CommandFailure } from '../lib/failureReason';
import { installFakeBridge, rejection, ReplyText } from '../test-utils';
import { invokeCommand } from './bridge';
import * as api from './commands';
import { credentialVault } from './credentialVault';

const request = { host: 'h', port: 5432, username: 'u', password: 'p', database: 'd', sslMode: 'prefer' as const };
const page = { schemaName: 's', tableName: 't', limit: 100, offset: 0 };

describe('command wrappers', () => {
  it.each<[string, () => Promise<unknown>, string, object]>([
    ['dbConnect', () => api.dbConnect({ ...request, serverId: 'x' }), 'db_connect', { request: { ...request, serverId: 'x' } }],
    ['dbTestConnection', () => api.dbTestConnection(request), 'db_test_connection', { request }],
    ['dbDisconnect', () => api.dbDisconnect('x'), 'db_disconnect', { serverId: 'x' }],
    ['dbListSchemas', () => api.dbListSchemas('x'), 'db_list_schemas', { serverId: 'x' }],
    ['dbListTables', () => api.dbListTables('x', 's'), 'db_list_tables', { schemaName: 's', serverId: 'x' }],
    ['dbGetTableColumns', () => api.dbGetTableColumns('x', 's', 't'), 'db_get_table_columns', { schemaName: 's', tableName: 't', serverId: 'x' }],
    ['dbGetTableData', () => api.dbGetTableData('x', page, 'e'), 'db_get_table_data', { request: page, serverId: 'x', executionId: 'e' }],
    ['dbExecuteQuery', () => api.dbExecuteQuery('x', 'select 1', 1000), 'db_execute_query', { sql: 'select 1', limit: 1000, serverId: 'x' }],
    [
      'dbExecuteQuery in a session',
      () => api.dbExecuteQuery('x', 'select 1', 1000, 'e', { sessionId: 't' }),
      'db_execute_query',
      { sql: 'select 1', limit: 1000, serverId: 'x', executionId: 'e', sessionId: 't' },
    ],
    ['dbCloseSession', () => api.dbCloseSession('x', 't'), 'db_close_session', { serverId: 'x', sessionId: 't' }],
    ['dbSessionStatus', () => api.dbSessionStatus('x', 't'), 'db_session_status', { serverId: 'x', sessionId: 't' }],
    ['dbCancelQuery', () => api.dbCancelQuery('e'), 'db_cancel_query', { executionId: 'e' }],
    [
      'dbExportRows',
      () => api.dbExportRows({ serverId: 'x', exportId: 'e', path: '/p.csv', format: 'csv', source: { sql: 'select 1' } }),
      'db_export_rows',
      { serverId: 'x', exportId: 'e', path: '/p.csv', format: 'csv', sql: 'select 1' },
    ],
    ['dbExportProgress', () => api.dbExportProgress('e'), 'db_export_progress', { exportId: 'e' }],
    ['shellChooseExportPath', () => api.shellChooseExportPath('t.csv'), 'shell_choose_export_path', { proposedName: 't.csv' }],
    ['dbListUsers', () => api.dbListUsers('x'), 'db_list_users', { serverId: 'x' }],
    ['dbListFunctions for all schemas', () => api.dbListFunctions('x'), 'db_list_functions', { serverId: 'x' }],
    ['dbListFunctions', () => api.dbListFunctions('x', 's'), 'db_list_functions', { schemaName: 's', serverId: 'x' }],
    ['dbListIndexes for a table', () => api.dbListIndexes('x', 's', 't'), 'db_list_indexes', { schemaName: 's', tableName: 't', serverId: 'x' }],
    ['dbListIndexes for all', () => api.dbListIndexes('x'), 'db_list_indexes', { serverId: 'x' }],
    ['dbGetStats', () => api.dbGetStats('x'), 'db_get_stats', { serverId: 'x' }],
    ['dbGetFunctionSource', () => api.dbGetFunctionSource('srv', 's', 'f', 'a int'), 'db_get_function_source', { schemaName: 's', functionName: 'f', arguments: 'a int', serverId: 'srv' }],
    ['dbServerActivity', () => api.dbServerActivity('x'), 'db_server_activity', { serverId: 'x', includeOwn: false }],
    ['dbServerActivity with own sessions', () => api.dbServerActivity('x', true), 'db_server_activity', { serverId: 'x', includeOwn: true }],
    ['dbSignalBackend', () => api.dbSignalBackend('x', 42, 'terminate'), 'db_signal_backend', { serverId: 'x', pid: 42, signal: 'terminate' }],
    ['dbServerSettings', () => api.dbServerSettings('x'), 'db_server_settings', { serverId: 'x' }],
    ['dbSpaceUsage', () => api.dbSpaceUsage('x'), 'db_space_usage', { serverId: 'x' }],
    ['dbLockWait', () => api.dbLockWait('e'), 'db_lock_wait', { executionId: 'e' }],
    ['vault store', () => credentialVault.store('k', 'acc', 'pw'), 'store_credential', { serviceKey: 'k', account: 'acc', secret: 'pw' }],
    ['vault get', () => credentialVault.get('k'), 'get_credential', { serviceKey: 'k' }],
    ['vault forgets every secret', () => credentialVault.deleteAll(), 'delete_all_credentials', {}],
  ])('%s sends %s', async (_case, call, cmd, args) => {
    const bridge = installFakeBridge({ [cmd]: () => 'ok' });
    await expect(call()).resolves.toBe('ok');
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });

  it('rejects with the core\'s code and text', async () => {
    installFakeBridge({
      db_list_schemas: () => {
        throw rejection('not_connected', "No connection found for server 'x'");
      },
    });
    const failure: unknown = await api.dbListSchemas('x').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(CommandFailure);
    expect(failure).toMatchObject({ code: 'not_connected', message: "No connection found for server 'x'" });
  });

  it('leaves undefined arguments out but keeps null and empty ones', async () => {
    const bridge = installFakeBridge({ probe: () => null });
    await invokeCommand('probe', { a: undefined, b: null, c: '' });
    expect(Object.keys(bridge.calls[0].args)).toEqual(['b', 'c']);
  });

  it('reads integers past 2^53 exactly and sends them back as their digits', async () => {
    const bridge = installFakeBridge({
      probe: () => new ReplyText('{"rows":[{"id":9007199254740993,"n":1,"s":"9007199254740993"}]}'),
      echo: () => null,
    });
    const reply = await invokeCommand<{ rows: Record<string, unknown>[] }>('probe');
    expect(reply.rows[0]).toStrictEqual({ id: 9007199254740993n, n: 1, s: '9007199254740993' });
    await invokeCommand('echo', { row: reply.rows[0] });
    expect(bridge.callsOf('echo')[0]).toStrictEqual({ row: { id: '9007199254740993', n: 1, s: '9007199254740993' } });
  });

  it('rejects with the core\'s text when the reply is not ok', async () => {
    installFakeBridge({ probe: () => new ReplyText('null') });
    window.__vantoraInvoke = async () => '{"ok":false,"error":{"code":"query_failed","message":"Query failed: boom"}}';
    await expect(invokeCommand('probe')).rejects.toMatchObject({ code: 'query_failed', message: 'Query failed: boom' });
  });

  it('rejects with an ordinary error when there is no bridge', async () => {
    await expect(api.dbListSchemas('x')).rejects.toBeInstanceOf(Error);
  });
});
