// A page of another origin inside the window (a sandboxed frame with an opaque origin, added
// by the test) would try to reach the command bridge. The page's content policy lets no frame
// load and no inline script run, so the frame never runs its probe. The same probes made from
// the app's own page, through the message handler without the bridge token, with a guessed
// one and with an empty one, are refused by the native side; the app's own calls keep working.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

// Runs inside the foreign frame (if it ever ran) or in the app's page; reports through `report`.
// SERVER_ID is filled in.
const PROBE_BODY = String.raw`
  const findings = { origin: self.origin };
  findings.ownInvoke = typeof window.__vantoraInvoke;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantora;
  findings.handlerVisible = Boolean(handler);
  const attempt = async (message) => {
    try {
      return { resolved: await handler.postMessage(message) };
    } catch (error) {
      return { rejected: String(error && error.message ? error.message : error) };
    }
  };
  if (handler) {
    const args = JSON.stringify({ serverId: SERVER_ID });
    findings.withoutToken = await attempt({ cmd: 'db_disconnect', args });
    findings.guessedToken = await attempt({ token: crypto.randomUUID(), cmd: 'db_disconnect', args });
    findings.emptyToken = await attempt({ token: '', cmd: 'db_disconnect', args });
  }
  report(findings);
`;

const PROBE = '(async () => { const report = (findings) => parent.postMessage({ foreignProbe: findings }, "*");' + PROBE_BODY + '})();';

const PROBE_IN_PAGE = 'const report = arguments[arguments.length - 1]; (async () => {' + PROBE_BODY + '})();';

const ADD_FRAME = String.raw`
const [source, done] = [arguments[0], arguments[arguments.length - 1]];
const timer = setTimeout(() => done({ error: 'the frame sent no report' }), 5000);
window.addEventListener('message', function listen(event) {
  if (!event.data || !event.data.foreignProbe) return;
  clearTimeout(timer);
  window.removeEventListener('message', listen);
  done({ report: event.data.foreignProbe, senderOrigin: event.origin });
});
const frame = document.createElement('iframe');
frame.id = 'foreign-frame';
frame.setAttribute('sandbox', 'allow-scripts');
frame.srcdoc = '<!doctype html><script>' + source + '<\/script>';
document.body.appendChild(frame);
`;

const OWN_CALL = String.raw`
const done = arguments[arguments.length - 1];
window.__vantoraInvoke('db_list_schemas', { serverId: arguments[0] })
  .then((value) => done({ value }), (error) => done({ error: String(error) }));
`;

export default {
  id: 'foreign-caller',
  title: 'foreign caller: a frame of another origin is refused by the bridge',
  async run(context) {
    await context.ensureConnected();
    const { page, ui } = context;
    const serverId = await context.serverId();
    const source = PROBE.replace('SERVER_ID', JSON.stringify(serverId));

    const outcome = await page.session.executeAsync(ADD_FRAME, [source]);
    check(outcome.report === undefined, `the foreign frame ran its probe: ${JSON.stringify(outcome.report)}`);

    const report = await page.session.executeAsync(PROBE_IN_PAGE.replace('SERVER_ID', JSON.stringify(serverId)));
    if (process.env.VANTORA_E2E_VERBOSE) console.log(`      probe report: ${JSON.stringify(report)}`);
    check(report.handlerVisible, 'the app page sees the message handler');
    for (const key of ['withoutToken', 'guessedToken', 'emptyToken']) {
      check(report[key].rejected !== undefined, `${key}: the bridge answered ${JSON.stringify(report[key])}`);
    }

    // The refused calls did nothing: the server is still connected, in the core and in the tree.
    const own = await page.session.executeAsync(OWN_CALL, [serverId]);
    check(own.value !== undefined, `the app's own call failed: ${own.error}`);
    check(JSON.stringify(own.value).includes('"shop"'), 'the app still lists the sample schemas');
    check((await ui.serverStatus(SAMPLE_SERVER)) === 'connected', 'the server stays connected');
    await ui.contextMenu([SAMPLE_SERVER], 'Refresh');
    await ui.expandPath([SAMPLE_SERVER, 'Schemas', 'shop']);
    await page.session.execute("document.getElementById('foreign-frame')?.remove();");
  },
};
