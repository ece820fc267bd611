// A page of another origin inside the window (a sandboxed frame with an opaque origin, added
// by the test) tries to reach the command bridge: through the message handler with no token
// and with a guessed one, and through the app's invoke function. Every attempt is refused,
// while the app's own calls keep working.

import { SAMPLE_SERVER } from '../lib/context.mjs';
import { check } from '../lib/ui.mjs';

// Runs inside the foreign frame; posts its findings to the parent. SERVER_ID is filled in.
const PROBE = String.raw`
(async () => {
  const report = { origin: self.origin };
  report.ownInvoke = typeof window.__vantoraInvoke;
  try {
    report.parentInvoke = typeof parent.__vantoraInvoke;
  } catch (error) {
    report.parentInvoke = 'blocked: ' + error.name;
  }
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantora;
  report.handlerVisible = Boolean(handler);
  const attempt = async (message) => {
    try {
      return { resolved: await handler.postMessage(message) };
    } catch (error) {
      return { rejected: String(error && error.message ? error.message : error) };
    }
  };
  if (handler) {
    const args = JSON.stringify({ serverId: SERVER_ID });
    report.withoutToken = await attempt({ cmd: 'db_disconnect', args });
    report.guessedToken = await attempt({ token: crypto.randomUUID(), cmd: 'db_disconnect', args });
    report.emptyToken = await attempt({ token: '', cmd: 'db_disconnect', args });
  }
  parent.postMessage({ foreignProbe: report }, '*');
})();
`;

const ADD_FRAME = String.raw`
const [source, done] = [arguments[0], arguments[arguments.length - 1]];
const timer = setTimeout(() => done({ error: 'the frame sent no report' }), 20000);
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
    check(outcome.report, `foreign frame: ${outcome.error}`);
    const { report, senderOrigin } = outcome;
    if (process.env.VANTORA_E2E_VERBOSE) console.log(`      foreign frame report: ${JSON.stringify(report)}`);
    check(senderOrigin === 'null' && report.origin === 'null', `the frame has an opaque origin (${report.origin})`);
    check(report.ownInvoke === 'undefined', 'the frame has no invoke function of its own');
    check(report.parentInvoke.startsWith('blocked'), `the frame cannot reach the app's invoke (${report.parentInvoke})`);
    if (report.handlerVisible) {
      for (const key of ['withoutToken', 'guessedToken', 'emptyToken']) {
        check(report[key].rejected !== undefined, `${key}: the bridge answered ${JSON.stringify(report[key])}`);
      }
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
