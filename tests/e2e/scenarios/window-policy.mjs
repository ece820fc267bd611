// What the window allows the page: its data and cache folders are the user's alone, the page
// runs only its own scripts, and nothing but a user's click on a link leaves the app. A script
// sends the page to http://127.0.0.1:1/ and posts a form elsewhere: both are refused, nothing
// is handed to the desktop, and the app stays where it was and keeps working. Then a user's
// Ctrl+click on an address in the SQL editor reaches the desktop's browser (a recording stand-in
// registered in the test home).

import { chmodSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Keys } from '../lib/webdriver.mjs';
import { check } from '../lib/ui.mjs';

const LINK = 'https://example.com/docs?q=1';

const TRY_INLINE_CODE = String.raw`
const outcome = {};
const script = document.createElement('script');
script.textContent = 'window.__inlineScriptRan = true;';
document.head.appendChild(script);
script.remove();
outcome.inlineScriptRan = window.__inlineScriptRan === true;
try {
  outcome.evalResult = String(window.eval('1 + 1'));
} catch (error) {
  outcome.evalResult = 'refused: ' + error.name;
}
return outcome;
`;

const SUBMIT_FORM = String.raw`
const form = document.createElement('form');
form.method = 'post';
form.action = 'http://127.0.0.1:1/collect';
const field = document.createElement('input');
field.name = 'secret';
field.value = 'x';
form.appendChild(field);
document.body.appendChild(form);
form.submit();
form.remove();
`;

/** Registers a browser that writes each address it is given to a file; returns that file. */
function registerRecordingBrowser(home) {
  const opened = join(home, 'opened-links');
  const script = join(home, 'record-link');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, 'data', 'applications'), { recursive: true });
  writeFileSync(
    join(home, 'data', 'applications', 'record-link.desktop'),
    `[Desktop Entry]\nType=Application\nName=Record link\nExec=${script} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=record-link.desktop\n',
  );
  return opened;
}

function mode(path) {
  return (statSync(path).mode & 0o777).toString(8);
}

export default {
  id: 'window-policy',
  title: 'window policy: private folders, own scripts only, script navigation refused, a Ctrl+clicked link opened',
  async run(context) {
    const { page } = context;
    const home = context.harness.home;
    for (const folder of [join(home, 'data', 'vantora'), join(home, 'cache', 'vantora')]) {
      check(mode(folder) === '700', `${folder} is private (mode ${mode(folder)})`);
    }

    const inline = await page.session.execute(TRY_INLINE_CODE);
    check(!inline.inlineScriptRan, 'an inline script added to the page does not run');
    check(inline.evalResult.startsWith('refused'), `eval is refused (${inline.evalResult})`);

    const appLog = join(context.harness.artifactsDir, 'app.log');
    const start = await page.session.execute('return location.href;');
    // WebKit itself stops port 1 (a restricted port) and a window opened without a gesture
    // before the shell is asked; a redirect to port 2 reaches the shell's policy, which refuses
    // it. They run in this order, so once that refusal is logged the others have been decided.
    await page.session.execute("window.location.href = 'http://127.0.0.1:1/';");
    await page.session.execute("window.open('http://127.0.0.1:2/opened');");
    await page.session.execute("window.location.href = 'http://127.0.0.1:2/';");
    await page.waitUntil(
      () => readFileSync(appLog, 'utf8').includes('navigation refused: http://127.0.0.1:2/\n'),
      'the shell to refuse the script navigation',
    );
    await page.session.execute(SUBMIT_FORM);

    // Still the app, on the same page, answering the user.
    check((await page.session.execute('return location.href;')) === start, 'the page did not move');
    check(!readFileSync(appLog, 'utf8').includes('opened on the desktop'), 'nothing went to the desktop');
    check(
      (await page.session.execute("return document.getElementById('root')?.childElementCount > 0;")) === true,
      'the app is still rendered',
    );

    const opened = registerRecordingBrowser(home);
    await context.ensureConnected();
    await context.newQueryTab();
    await context.ui.typeInEditor(`-- see ${LINK} for more`);
    const link = await page.waitFor({ css: '[data-testid="sql-editor"] .detected-link' });
    await page.clickHolding(Keys.CONTROL, link);
    await page.waitUntil(
      () => existsSync(opened) && readFileSync(opened, 'utf8') === `${LINK}\n`,
      'the Ctrl+clicked address to reach the desktop browser',
    );
  },
};
