// The web address under a column of a line of the editor, for Ctrl+click. The editor's own link
// opener runs after the click has been handled, and the window opens nothing a page asks for
// outside a user's gesture; the editor's mouse-down handler opens it within the click instead.
import type { editor, IDisposable } from 'monaco-editor';

const ADDRESS = /(?:https?:\/\/|mailto:)[^\s"'`<>]+/g;
// Punctuation that ends a sentence or closes a bracket is not part of the address before it.
const TRAILING = /[.,;:!?)\]}]+$/;

/** The address that `column` (1-based, as the editor counts) falls on in `line`, or null. */
export function linkAt(line: string, column: number): string | null {
  for (const match of line.matchAll(ADDRESS)) {
    const address = match[0].replace(TRAILING, '');
    const first = match.index + 1;
    if (column >= first && column < first + address.length) return address;
  }
  return null;
}

/** Hands `address` to the window as a user's click on a link, which it opens on the desktop. */
function openLink(address: string): void {
  const anchor = document.createElement('a');
  anchor.href = address;
  anchor.target = '_blank';
  anchor.rel = 'noopener noreferrer';
  anchor.click();
}

/** Ctrl+click on an address in `editor` opens it on the desktop. */
export function followLinksOnCtrlClick(editor: editor.ICodeEditor): IDisposable {
  return editor.onMouseDown(({ event, target }) => {
    const model = editor.getModel();
    if (!(event.ctrlKey || event.metaKey) || !event.leftButton || !target.position || !model) return;
    const address = linkAt(model.getLineContent(target.position.lineNumber), target.position.column);
    if (address) openLink(address);
  });
}
