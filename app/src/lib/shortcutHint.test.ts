import { describe, expect, it } from 'vitest';
import { commandKeyHint } from './shortcutHint';

describe('commandKeyHint', () => {
  it.each([
    ['Linux x86_64', 'Ctrl+Enter'],
    ['Linux aarch64', 'Ctrl+Enter'],
    ['Win32', 'Ctrl+Enter'],
    ['', 'Ctrl+Enter'],
    ['MacIntel', '⌘+Enter'],
  ])('on platform %j reads %s', (platform, hint) => {
    expect(commandKeyHint('Enter', platform)).toBe(hint);
  });
});
