import { describe, expect, it } from 'vitest';
import { schemaAgeText } from './schemaAge';

describe('schemaAgeText', () => {
  it.each([
    [59_999, 'just now'],
    [60_000, '1m ago'],
    [59 * 60_000, '59m ago'],
    [60 * 60_000, '1h ago'],
    [25 * 60 * 60_000, '25h ago'],
  ])('%d ms old reads %s', (age, text) => expect(schemaAgeText(new Date(0), age)).toBe(text));
});
