// Shortcut hints in the words of the user's platform: the command key is "Ctrl" on Linux and
// Windows and "⌘" only on a Mac.

/** True when the page runs on a Mac (from the user agent's platform text). */
export function isMacPlatform(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): boolean {
  return /^Mac|iPhone|iPad/.test(platform);
}

/** "Ctrl+Enter" (or "⌘+Enter" on a Mac) for the command key held with `key`. */
export function commandKeyHint(key: string, platform?: string): string {
  return `${isMacPlatform(platform) ? '⌘' : 'Ctrl'}+${key}`;
}
