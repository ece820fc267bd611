// User-level helpers over a WebDriver session: find by text, role, label or CSS, click,
// type, key chords, waits with time-outs, and screenshots.

import { writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { Keys } from './webdriver.mjs';

const POLL_MS = 150;
export const DEFAULT_WAIT_MS = 15_000;

// Runs in the page. `wanted` fields (all optional):
//   css      a selector the element must match
//   role     a role name: button, treeitem, menuitem, alert, dialog, textbox, tab, group, tree
//   text     text the element's (or, for roles, its accessible) text must contain
//   exact    the text must equal it (after collapsing white space)
//   label    a form control whose <label> (or aria-label) reads this
//   within   an element reference the match must lie inside
//   scope    a selector of the container the match must lie inside (the first such element)
//   hidden   also match elements that are not rendered
// Plain text searches return the innermost matching elements.
const FINDER = String.raw`
const ROLE_SELECTORS = {
  button: 'button, [role="button"]',
  treeitem: '[role="treeitem"]',
  menuitem: '[role="menuitem"]',
  alert: '[role="alert"], .mantine-Alert-root',
  dialog: '[role="dialog"], dialog',
  textbox: 'input:not([type="checkbox"]):not([type="radio"]), textarea, [role="textbox"]',
  checkbox: 'input[type="checkbox"], [role="checkbox"]',
  tab: '[role="tab"]',
  group: '[role="group"]',
  tree: '[role="tree"]',
  menu: '[role="menu"]',
  separator: '[role="separator"]',
};
const collapse = (s) => (s || '').replace(/[\s\u00a0]+/g, ' ').trim();
const visible = (el) => {
  if (!el.isConnected) return false;
  const rects = el.getClientRects();
  if (rects.length === 0) return false;
  const style = getComputedStyle(el);
  return style.visibility !== 'hidden' && style.display !== 'none';
};
const accessibleName = (el) => {
  const label = el.getAttribute('aria-label');
  if (label) return collapse(label);
  const labelledBy = el.getAttribute('aria-labelledby');
  if (labelledBy) {
    return collapse(labelledBy.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' '));
  }
  return collapse(el.textContent);
};
const textMatches = (actual, wanted) => (wanted.exact ? actual === collapse(wanted.text) : actual.includes(collapse(wanted.text)));
const controlsByLabel = (root, text, exact) => {
  const found = [];
  for (const label of root.querySelectorAll('label')) {
    const own = collapse(label.textContent).replace(/\s*\*$/, '');
    if (exact ? own !== text : !own.includes(text)) continue;
    const control = label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector('input, textarea, select');
    if (control) found.push(control);
  }
  for (const control of root.querySelectorAll('[aria-label]')) {
    const own = collapse(control.getAttribute('aria-label'));
    if ((exact ? own === text : own.includes(text)) && !found.includes(control)) found.push(control);
  }
  return found;
};
const findAll = (wanted, within) => {
  const root = within || (wanted.scope ? document.querySelector(wanted.scope) : document);
  if (!root) return [];
  let candidates;
  if (wanted.label !== undefined) {
    candidates = controlsByLabel(root, collapse(wanted.label), wanted.exact);
  } else {
    const selectors = [wanted.css, wanted.role && ROLE_SELECTORS[wanted.role]].filter(Boolean);
    if (selectors.length === 0) {
      candidates = [...root.querySelectorAll('body *')];
    } else {
      candidates = [...root.querySelectorAll(selectors[0])];
      for (const extra of selectors.slice(1)) candidates = candidates.filter((el) => el.matches(extra));
    }
  }
  if (!wanted.hidden) candidates = candidates.filter(visible);
  if (wanted.text !== undefined) {
    const byName = wanted.role !== undefined;
    candidates = candidates.filter((el) => textMatches(byName ? accessibleName(el) : collapse(el.textContent), wanted));
    if (wanted.css === undefined && wanted.role === undefined) {
      candidates = candidates.filter((el) => !candidates.some((other) => other !== el && el.contains(other)));
    }
  }
  return candidates;
};
`;

const SHIFTED = '~!@#$%^&*()_+{}|:"<>?';
const UNSHIFTED = "`1234567890-=[]\\;',./";

/** The key that gives `character` together with Shift on a US keyboard, if it needs Shift. */
function unshifted(character) {
  if (character >= 'A' && character <= 'Z') return character.toLowerCase();
  const index = SHIFTED.indexOf(character);
  return index === -1 ? undefined : UNSHIFTED[index];
}

function describe(wanted) {
  return Object.entries(wanted)
    .filter(([key]) => key !== 'within')
    .map(([key, value]) => `${key}=${JSON.stringify(value)}`)
    .join(' ');
}

export class Page {
  /** @param {import('./webdriver.mjs').Session} session */
  constructor(session, artifactsDir) {
    this.session = session;
    this.artifactsDir = artifactsDir;
  }

  /** Runs `body` in the page with FINDER's helpers in scope; `arguments` holds `args`. */
  run(body, args = []) {
    return this.session.execute(`${FINDER}\n${body}`, args);
  }

  findAll(wanted) {
    // Element references are passed as arguments of their own: the driver does not look for them inside objects.
    const { within, ...rest } = wanted;
    return this.run('return findAll(arguments[0], arguments[1]);', [rest, within ?? null]);
  }

  async find(wanted) {
    const [first] = await this.findAll(wanted);
    return first;
  }

  /** Polls `probe` until it returns something truthy; throws with `what` after `timeoutMs`. */
  async waitUntil(probe, what, timeoutMs = DEFAULT_WAIT_MS) {
    const deadline = Date.now() + timeoutMs;
    let lastError;
    for (;;) {
      try {
        const value = await probe();
        if (value) return value;
      } catch (error) {
        // A session that ended (the app died) will not come back: no point in waiting.
        if (error.code === 'invalid session id') throw error;
        lastError = error;
      }
      if (Date.now() > deadline) {
        const detail = lastError ? ` (last error: ${lastError.message})` : '';
        throw new Error(`timed out after ${timeoutMs / 1000} s waiting for ${what}${detail}`);
      }
      await sleep(POLL_MS);
    }
  }

  /** Waits for the first element matching `wanted` and returns its reference. */
  waitFor(wanted, timeoutMs = DEFAULT_WAIT_MS) {
    return this.waitUntil(() => this.find(wanted), describe(wanted), timeoutMs);
  }

  /** Waits until no element matches `wanted`. */
  waitForNone(wanted, timeoutMs = DEFAULT_WAIT_MS) {
    return this.waitUntil(async () => (await this.findAll(wanted)).length === 0, `no ${describe(wanted)}`, timeoutMs);
  }

  /** Waits for visible text containing `text`, anywhere or inside the container `scope`. */
  waitForText(text, timeoutMs = DEFAULT_WAIT_MS, scope = undefined) {
    return this.waitFor({ text, scope }, timeoutMs);
  }

  /** Waits for `text` in the main area (tabs, views and log), not in the explorer. */
  waitForMainText(text, timeoutMs = DEFAULT_WAIT_MS) {
    return this.waitForText(text, timeoutMs, 'main');
  }

  async exists(wanted) {
    return (await this.findAll(wanted)).length > 0;
  }

  textOf(element) {
    return this.run('return collapse(arguments[0].textContent);', [element]);
  }

  attribute(element, name) {
    return this.session.execute('return arguments[0].getAttribute(arguments[1]);', [element, name]);
  }

  /** Clicks the element found by `wanted` (waiting for it first) the way a user would. */
  async click(wanted, timeoutMs) {
    const element = await this.waitFor(wanted, timeoutMs);
    await this.session.click(element);
    return element;
  }

  /** Clicks the element with a key held down (Keys.SHIFT, Keys.CONTROL), as a user extends a selection or follows a link. */
  async clickHolding(key, element) {
    await this.session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }] }]);
    await this.session.click(element);
    await this.session.releaseActions();
  }

  async pointer(element, clicks, button) {
    // A row below the fold of its scrolling box (a long tree) is scrolled into it first, as a user would.
    await this.session.execute("arguments[0].scrollIntoView({ block: 'nearest', inline: 'nearest' });", [element]);
    const actions = [{ type: 'pointerMove', origin: element, x: 0, y: 0, duration: 0 }];
    for (let i = 0; i < clicks; i += 1) actions.push({ type: 'pointerDown', button }, { type: 'pointerUp', button });
    await this.session.performActions([
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions },
    ]);
    await this.session.releaseActions();
  }

  /** Presses a chord such as [Keys.CONTROL, 'Enter'] in the element that has the focus. */
  async chord(...keys) {
    const named = keys.map((key) => (key === 'Enter' ? Keys.ENTER : key === 'Escape' ? Keys.ESCAPE : key));
    const actions = [
      ...named.map((value) => ({ type: 'keyDown', value })),
      ...[...named].reverse().map((value) => ({ type: 'keyUp', value })),
    ];
    await this.session.performActions([{ type: 'key', id: 'keyboard', actions }]);
    await this.session.releaseActions();
  }

  /**
   * Types text into the focused element as key presses. Characters that need Shift on a US
   * keyboard are pressed with Shift held: the driver sends a character's key without its
   * Shift, and an editor that reads keys (rather than the input's text) would see "8" for "*".
   */
  async typeKeys(text) {
    const actions = [];
    for (const character of text) {
      const base = unshifted(character);
      if (base === undefined) {
        actions.push({ type: 'keyDown', value: character }, { type: 'keyUp', value: character });
      } else {
        actions.push(
          { type: 'keyDown', value: Keys.SHIFT },
          { type: 'keyDown', value: base },
          { type: 'keyUp', value: base },
          { type: 'keyUp', value: Keys.SHIFT },
        );
      }
    }
    await this.session.performActions([{ type: 'key', id: 'keyboard', actions }]);
    await this.session.releaseActions();
  }

  /**
   * Replaces the value of a text field: click into it, select all, type the new text. Retried
   * until the field holds the text, since an opening dialog may move the focus meanwhile.
   */
  async fill(wanted, text) {
    const field = await this.waitFor(wanted);
    await this.waitUntil(
      async () => {
        await this.session.click(field);
        const focused = await this.session.execute('return document.activeElement === arguments[0];', [field]);
        if (!focused) return false;
        // Key actions throughout: the driver's send-keys loses Shift once key actions have been used.
        await this.chord(Keys.CONTROL, 'a');
        await this.typeKeys(`${Keys.BACKSPACE}${text}`);
        return (await this.inputValue(field)) === text;
      },
      `${describe(wanted)} to hold the typed text`,
    );
    return field;
  }

  inputValue(element) {
    return this.session.execute('return arguments[0].value;', [element]);
  }

  /** What a paste into a fresh text area gives: the system clipboard's text. */
  async pastedText() {
    const area = await this.run(
      `const area = document.createElement('textarea');
       area.id = 'e2e-paste'; document.body.appendChild(area); area.focus(); return area;`,
    );
    await this.chord(Keys.CONTROL, 'v');
    const text = await this.inputValue(area);
    await this.run(`document.getElementById('e2e-paste').remove();`);
    return text;
  }

  /** Saves the window's content as build/e2e-artifacts/<name>.png. */
  async screenshot(name) {
    const png = await this.session.screenshot();
    const file = `${this.artifactsDir}/${name}.png`;
    writeFileSync(file, png);
    return file;
  }
}
