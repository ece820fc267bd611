// A server that ends the app's sessions behind its back (as a restart does): a running
// statement reports the lost connection and the server shows as lost; the editor's next run
// says the connection was re-established and the statement did not run; the tree loads again.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { SAMPLE_DATABASE } from '../lib/postgres.mjs';
import { check } from '../lib/ui.mjs';

const LONG_QUERY = 'SELECT pg_sleep(30) AS lost_probe';

/** Ends every session of the sample database but the one asking, as a server restart would. */
function endAppSessions(pg) {
  return pg.psql(
    `SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '${SAMPLE_DATABASE}' AND pid <> pg_backend_pid()`,
  );
}

export default {
  id: 'lost-connection',
  title: 'lost connection: shown as lost, statement not re-run, tree loads again',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    await ui.openLog();
    await context.newQueryTab();

    // The session ends under a running statement.
    await ui.typeInEditor(LONG_QUERY);
    await ui.runWithShortcut();
    await page.waitUntil(
      async () => (await pg.psql(`SELECT count(*) FROM pg_stat_activity WHERE query = '${LONG_QUERY}' AND state = 'active'`)) === '1',
      'the long query to run on the server',
      30_000,
    );
    await endAppSessions(pg);
    await ui.waitForErrorBar('Connection lost: ', 30_000);
    await ui.waitForServerStatus(SAMPLE_SERVER, 'lost');
    await ui.waitForLogEntry('error', `Connection to ${SAMPLE_SERVER} lost`);
    await page.screenshot('lost-connection-lost');

    // The next run opens the session again and says that its statement did not run.
    await ui.typeInEditor('SELECT 41 + 1 AS answer');
    await ui.runWithShortcut();
    await ui.waitForErrorBar('the statement did not run', 30_000);
    await ui.waitForLogEntry('info', `Reconnected to ${SAMPLE_SERVER}`);
    await ui.waitForServerStatus(SAMPLE_SERVER, 'connected');
    await ui.runWithShortcut();
    await page.waitFor({ css: 'td', text: '42', exact: true }, 30_000);

    // Ended again while idle: the tree's next load heals the connection by itself.
    await endAppSessions(pg);
    await ui.contextMenu([SAMPLE_SERVER], 'Refresh');
    await ui.expandPath([SAMPLE_SERVER, 'Schemas', 'shop']);
    check((await ui.serverStatus(SAMPLE_SERVER)) === 'connected', 'the server is connected after the tree loaded');
    await page.screenshot('lost-connection-healed');
  },
};
