/**
 * JSON text to values with integers kept exact: an integer literal outside ±(2^53 − 1) becomes a
 * BigInt holding all its digits (JSON.parse would round 9007199254740993 to …992). Everything
 * else reads exactly as JSON.parse reads it.
 */

// An integer literal of 16 or more digits, not part of a fraction, an exponent or a longer
// number. Inside a string it can match too, which only costs the careful path.
const LONG_INTEGER = /(?<![\d.eE+-])-?\d{16,}(?![\d.eE])/;

export function parseJsonExact(text: string): unknown {
  if (!LONG_INTEGER.test(text)) return JSON.parse(text);
  return new ExactParser(text).parseDocument();
}

/** JSON text of a value that may hold BigInts, written as the integers they are. */
export function stringifyExact(value: unknown): string {
  if (typeof value === 'bigint') return value.toString();
  if (Array.isArray(value)) return `[${value.map((item) => (item === undefined ? 'null' : stringifyExact(item))).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const members = Object.entries(value as Record<string, unknown>)
      .filter(([, member]) => member !== undefined && typeof member !== 'function')
      .map(([name, member]) => `${JSON.stringify(name)}:${stringifyExact(member)}`);
    return `{${members.join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

/** A copy of `value` with every BigInt written as its decimal digits (for JSON.stringify). */
export function bigIntsAsStrings(value: unknown): unknown {
  if (typeof value === 'bigint') return value.toString();
  if (Array.isArray(value)) return value.map(bigIntsAsStrings);
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value as Record<string, unknown>).map(([k, v]) => [k, bigIntsAsStrings(v)]));
  }
  return value;
}

const NUMBER = /-?(?:0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?/y;
const STRING_BODY = /[^"\\]*/y;

class ExactParser {
  private at = 0;

  constructor(private readonly text: string) {}

  parseDocument(): unknown {
    const value = this.value();
    this.skipSpace();
    if (this.at !== this.text.length) this.fail();
    return value;
  }

  private value(): unknown {
    this.skipSpace();
    const c = this.text[this.at];
    if (c === '{') return this.object();
    if (c === '[') return this.array();
    if (c === '"') return this.string();
    if (c === '-' || (c >= '0' && c <= '9')) return this.number();
    for (const [word, literal] of [['true', true], ['false', false], ['null', null]] as const) {
      if (this.text.startsWith(word, this.at)) {
        this.at += word.length;
        return literal;
      }
    }
    return this.fail();
  }

  private object(): Record<string, unknown> {
    const result: Record<string, unknown> = {};
    this.at++;
    this.skipSpace();
    if (this.text[this.at] === '}') {
      this.at++;
      return result;
    }
    for (;;) {
      this.skipSpace();
      if (this.text[this.at] !== '"') this.fail();
      const name = this.string();
      this.expect(':');
      // defineProperty, so a member named __proto__ is data, as with JSON.parse.
      Object.defineProperty(result, name, { value: this.value(), enumerable: true, writable: true, configurable: true });
      if (this.separator('}')) return result;
    }
  }

  private array(): unknown[] {
    const result: unknown[] = [];
    this.at++;
    this.skipSpace();
    if (this.text[this.at] === ']') {
      this.at++;
      return result;
    }
    for (;;) {
      result.push(this.value());
      if (this.separator(']')) return result;
    }
  }

  /** After a member or element: true at the closing bracket, false after a comma. */
  private separator(close: string): boolean {
    this.skipSpace();
    const c = this.text[this.at++];
    if (c === close) return true;
    if (c !== ',') this.fail();
    return false;
  }

  private string(): string {
    const start = this.at;
    this.at++;
    for (;;) {
      STRING_BODY.lastIndex = this.at;
      STRING_BODY.exec(this.text);
      this.at = STRING_BODY.lastIndex;
      const c = this.text[this.at];
      if (c === '"') break;
      if (c !== '\\') this.fail();
      this.at += 2;
    }
    this.at++;
    // Escapes and the control-character rule are JSON.parse's own.
    return JSON.parse(this.text.slice(start, this.at)) as string;
  }

  private number(): number | bigint {
    NUMBER.lastIndex = this.at;
    const match = NUMBER.exec(this.text);
    if (!match) return this.fail();
    this.at = NUMBER.lastIndex;
    const literal = match[0];
    const value = Number(literal);
    const isInteger = match[1] === undefined && match[2] === undefined;
    return isInteger && !Number.isSafeInteger(value) ? BigInt(literal) : value;
  }

  private expect(c: string) {
    this.skipSpace();
    if (this.text[this.at] !== c) this.fail();
    this.at++;
  }

  private skipSpace() {
    while (this.at < this.text.length) {
      const c = this.text.charCodeAt(this.at);
      if (c !== 0x20 && c !== 0x0a && c !== 0x0d && c !== 0x09) return;
      this.at++;
    }
  }

  private fail(): never {
    throw new SyntaxError(`JSON.parse: unexpected input at position ${this.at}`);
  }
}
