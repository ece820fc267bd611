// The SQL editor and the desktop's clipboard, as in any text field: text put on the X clipboard
// by another program is pasted with Ctrl+V, Shift+Insert (a real X key press) and the editor's
// context menu and then run; the PRIMARY selection is pasted with the middle button; Ctrl+C in the editor reaches the
// desktop clipboard, and text copied from another field of the window pastes into the editor.
// Last, a cancelled run shows no rows of the run before it.

import { execFileSync, spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { check } from '../lib/ui.mjs';
import { Keys } from '../lib/webdriver.mjs';

const LONG_QUERY = 'SELECT pg_sleep(30)';

/** Puts `text` on an X selection ("clipboard" or "primary") as another program would: xclip owns it. */
async function offerSelection(display, text, selection = 'clipboard') {
  const owner = spawn('xclip', ['-selection', selection, '-in'], {
    env: { ...process.env, DISPLAY: display },
    stdio: ['pipe', 'ignore', 'ignore'],
    detached: true,
  });
  owner.stdin.end(text);
  owner.unref();
  // xclip forks and keeps the selection once it has read its input: wait until the display has it.
  const deadline = Date.now() + 5000;
  while (readSelection(display, selection) !== text) {
    if (Date.now() > deadline) throw new Error(`xclip did not take the ${selection} selection`);
    await sleep(50);
  }
}

function readSelection(display, selection = 'clipboard') {
  try {
    return execFileSync('xclip', ['-selection', selection, '-out'], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
      timeout: 2000,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return undefined;
  }
}

/**
 * Presses keys as the X server's own key events (XTEST), into the app's window: the way a user's
 * keyboard reaches the window, past the driver's synthesized events.
 */
function pressOnDisplay(display, keys) {
  const env = { ...process.env, DISPLAY: display };
  const [window] = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantora$'], { env, encoding: 'utf8' }).trim().split('\n');
  execFileSync('xdotool', ['windowfocus', '--sync', window], { env });
  execFileSync('xdotool', ['key', '--clearmodifiers', keys], { env });
}

/** Clicks `button` (2: the middle one) on the element's centre as the X server's own pointer events. */
async function clickOnDisplay(page, display, element, button) {
  const { x, y } = await page.session.execute(
    'const r = arguments[0].getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + Math.min(r.height / 2, 20)) };',
    [element],
  );
  const env = { ...process.env, DISPLAY: display };
  const [window] = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vantora$'], { env, encoding: 'utf8' }).trim().split('\n');
  execFileSync('xdotool', ['mousemove', '--window', window, '--sync', String(x), String(y), 'click', String(button)], { env });
}

/** Empties the editor with the keyboard, as a user does. */
async function clearEditor({ page, ui }) {
  await ui.focusEditor();
  await page.chord(Keys.CONTROL, 'a');
  await page.typeKeys(Keys.BACKSPACE);
  await page.waitUntil(async () => (await ui.editorText()) === '', 'the editor to be empty');
}

async function runAndSee(context, cellText) {
  const { page, ui } = context;
  await ui.runWithShortcut();
  await page.waitFor({ css: 'td', text: cellText, exact: true }, 30_000);
}

export default {
  id: 'editor-clipboard',
  title: 'editor clipboard: paste from the desktop and run, context menu, middle button, copy out; a cancelled run shows no old rows',
  async run(context) {
    await context.ensureConnected();
    const { page, ui, pg } = context;
    const display = context.harness.display;
    await context.newQueryTab();

    // Ctrl+V: text another program put on the clipboard, pasted and run.
    const pasted = "SELECT 'pasted with Ctrl+V' AS pasted";
    await offerSelection(display, pasted);
    await clearEditor(context);
    await page.chord(Keys.CONTROL, 'v');
    await page.waitUntil(async () => (await ui.editorText()) === pasted, 'the pasted text in the editor');
    await runAndSee(context, 'pasted with Ctrl+V');
    await page.screenshot('editor-clipboard-pasted');

    // Shift+Insert replaces the selection with the clipboard's text.
    const inserted = "SELECT 'pasted with Shift+Insert' AS pasted";
    await offerSelection(display, inserted);
    await ui.focusEditor();
    await page.chord(Keys.CONTROL, 'a');
    pressOnDisplay(display, 'shift+Insert');
    await page.waitUntil(async () => (await ui.editorText()) === inserted, 'the text pasted with Shift+Insert');
    await runAndSee(context, 'pasted with Shift+Insert');

    // The editor's context menu: Paste.
    const fromMenu = "SELECT 'pasted from the menu' AS pasted";
    await offerSelection(display, fromMenu);
    await clearEditor(context);
    await page.pointer(await page.waitFor({ css: '[data-testid="sql-editor"] .view-lines' }), 1, 2);
    // Monaco draws its context menu inside a shadow root.
    const pasteItem = await page.waitUntil(
      () =>
        page.session.execute(`
          for (const host of document.querySelectorAll('.shadow-root-host')) {
            const item = [...(host.shadowRoot?.querySelectorAll('.action-label') ?? [])].find((label) => label.textContent.trim() === 'Paste');
            if (item) return item;
          }
          return null;`),
      'the Paste item of the editor context menu',
    );
    // The menu takes clicks on an item only 100 ms after drawing it (against a stray release of
    // the right button); a user's click comes later than that, the driver's at once.
    await sleep(300);
    await page.pointer(pasteItem, 1, 0);
    await page.waitUntil(async () => (await ui.editorText()) === fromMenu, 'the text pasted from the context menu');
    await runAndSee(context, 'pasted from the menu');

    // The middle button pastes the PRIMARY selection (what was last selected anywhere on the desktop).
    const primary = "SELECT 'pasted with the middle button' AS pasted";
    // (Emptied first: selecting the editor's text makes it the PRIMARY selection, as on any Linux desktop.)
    await clearEditor(context);
    await offerSelection(display, primary, 'primary');
    await clickOnDisplay(page, display, await page.waitFor({ css: '[data-testid="sql-editor"] .view-lines' }), 2);
    await page.waitUntil(async () => (await ui.editorText()) === primary, 'the primary selection pasted by the middle button');
    await runAndSee(context, 'pasted with the middle button');

    // Ctrl+C in the editor puts its selection on the desktop's clipboard.
    await ui.focusEditor();
    await page.chord(Keys.CONTROL, 'a');
    await page.chord(Keys.CONTROL, 'c');
    await page.waitUntil(() => readSelection(display) === primary, 'the editor text on the desktop clipboard');

    // Text copied from another field of the window pastes into the editor.
    const fromField = 'SELECT 41 + 1 AS answer';
    await ui.openLog();
    await page.fill({ label: 'Search log entries', exact: true }, fromField);
    await page.chord(Keys.CONTROL, 'a');
    await page.chord(Keys.CONTROL, 'c');
    await page.waitUntil(() => readSelection(display) === fromField, 'the field text on the desktop clipboard');
    await page.fill({ label: 'Search log entries', exact: true }, '');
    await clearEditor(context);
    await page.chord(Keys.CONTROL, 'v');
    await page.waitUntil(async () => (await ui.editorText()) === fromField, 'the field text pasted into the editor');
    await runAndSee(context, '42');

    // A cancelled run: no rows of the run before it stay under "Query cancelled".
    await ui.typeInEditor('SELECT * FROM shop.customers');
    await ui.runWithShortcut();
    await page.waitForMainText('250 rows', 30_000);
    await ui.typeInEditor(LONG_QUERY);
    await ui.runWithShortcut();
    const cancel = await page.waitFor({ role: 'button', text: 'Cancel', exact: true, css: 'main button' });
    await page.waitUntil(
      async () => (await pg.psql(`SELECT count(*) FROM pg_stat_activity WHERE query = '${LONG_QUERY}' AND state = 'active'`)) === '1',
      'the long query to run on the server',
    );
    await page.session.click(cancel);
    await ui.waitForErrorBar('Query cancelled', 30_000);
    await page.waitForMainText('Query cancelled: no rows to show');
    check(!(await page.exists({ css: 'main td', text: 'Customer 1', exact: true })), 'no row of the earlier run is shown');
    check(!(await page.exists({ scope: 'main', text: '250 rows' })), 'no row count of the earlier run is shown');
    await page.screenshot('editor-clipboard-cancelled');
  },
};
