// A small client for the W3C WebDriver HTTP protocol, enough to drive the app through
// WebKitWebDriver: sessions, elements, scripts, input actions, windows and screenshots.

export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

/** Key codes of the protocol's private-use range. */
export const Keys = Object.freeze({
  NULL: '\uE000',
  BACKSPACE: '\uE003',
  TAB: '\uE004',
  ENTER: '\uE007',
  SHIFT: '\uE008',
  CONTROL: '\uE009',
  ALT: '\uE00A',
  ESCAPE: '\uE00C',
  SPACE: '\uE00D',
  END: '\uE010',
  HOME: '\uE011',
  ARROW_LEFT: '\uE012',
  ARROW_UP: '\uE013',
  ARROW_RIGHT: '\uE014',
  ARROW_DOWN: '\uE015',
  DELETE: '\uE017',
  META: '\uE03D',
});

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    const error = value && typeof value === 'object' ? value : {};
    super(`${method} ${path}: ${error.error ?? `HTTP ${status}`}${error.message ? `: ${error.message}` : ''}`);
    this.status = status;
    this.code = error.error;
  }
}

async function request(base, method, path, body, timeoutMs) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = text === '' ? {} : JSON.parse(text);
  } catch {
    throw new WebDriverError(method, path, response.status, { error: 'bad reply', message: text.slice(0, 200) });
  }
  if (!response.ok) throw new WebDriverError(method, path, response.status, parsed.value);
  return parsed.value;
}

/** Waits until the driver's status endpoint answers. */
export async function waitForDriver(base, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await request(base, 'GET', '/status', undefined, 2000);
    } catch (error) {
      if (Date.now() > deadline) throw new Error(`WebDriver at ${base} did not answer: ${error.message}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

export function elementId(reference) {
  if (reference && typeof reference === 'object') {
    const id = reference[ELEMENT_KEY] ?? reference.ELEMENT;
    if (typeof id === 'string') return id;
  }
  throw new Error(`not an element reference: ${JSON.stringify(reference)}`);
}

export function elementReference(id) {
  return { [ELEMENT_KEY]: id };
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
    this.callTimeoutMs = 60_000;
  }

  static async create(base, alwaysMatch, timeoutMs = 60_000) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch } }, timeoutMs);
    return new Session(base, value.sessionId, value.capabilities);
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body, this.callTimeoutMs);
  }

  async delete() {
    await request(this.base, 'DELETE', `/session/${this.id}`, undefined, 30_000);
  }

  title() {
    return this.call('GET', '/title');
  }

  url() {
    return this.call('GET', '/url');
  }

  windowRect() {
    return this.call('GET', '/window/rect');
  }

  /** Closes the current top-level window; resolves with the handles that remain. */
  closeWindow() {
    return this.call('DELETE', '/window');
  }

  /** Runs a script in the page; element references in the result come back as reference objects. */
  execute(script, args = []) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  /** Runs a script whose last argument is the callback that ends it. */
  executeAsync(script, args = []) {
    return this.call('POST', '/execute/async', { script, args });
  }

  /** Scrolls the element into its scrolling boxes first (a tab past the tab row's edge), as a user would. */
  async click(reference) {
    await this.execute("arguments[0].scrollIntoView({ block: 'nearest', inline: 'nearest' });", [reference]);
    // An overlay still fading out (a dialog or menu just closed) takes the click for a moment: a
    // user waits for it to go, and so does this, for a few seconds at most.
    const deadline = Date.now() + 3000;
    for (;;) {
      try {
        return await this.call('POST', `/element/${elementId(reference)}/click`, {});
      } catch (error) {
        const message = String(error?.message);
        // The driver at times calls an element of a scrolled row (the tab bar with many tabs) not
        // interactable although it is shown; the page then gets the click from the element itself.
        if (message.includes('not interactable')) return this.execute('arguments[0].click();', [reference]);
        if (!message.includes('click intercepted') || Date.now() > deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  sendKeys(reference, text) {
    return this.call('POST', `/element/${elementId(reference)}/value`, { text });
  }

  performActions(actions) {
    return this.call('POST', '/actions', { actions });
  }

  releaseActions() {
    return this.call('DELETE', '/actions');
  }

  /** The text of the page's open confirm or alert box (a "no such alert" error when none is open). */
  alertText() {
    return this.call('GET', '/alert/text');
  }

  /** Answers the page's open confirm box with OK. */
  acceptAlert() {
    return this.call('POST', '/alert/accept', {});
  }

  /** The window's content as PNG bytes. */
  async screenshot() {
    const base64 = await this.call('GET', '/screenshot');
    return Buffer.from(base64, 'base64');
  }
}
