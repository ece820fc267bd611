import type * as Monaco from 'monaco-editor';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pastePrimaryOnMiddleClick } from './middleClickPaste';

// The editor parts the paste uses: its node, the position under the pointer, edits and focus.
function fakeEditor(readOnly = false) {
  const node = document.createElement('div');
  document.body.append(node);
  let text = 'SELECT  FROM t';
  const offsetOf = (p: Monaco.IPosition) => p.column - 1;
  const editor = {
    getDomNode: () => node,
    getRawOptions: () => ({ readOnly }),
    getTargetAtClientPoint: () => ({ position: { lineNumber: 1, column: 8 } }),
    getPosition: () => ({ lineNumber: 1, column: 1 }),
    getModel: () => ({ getOffsetAt: offsetOf, getPositionAt: (offset: number) => ({ lineNumber: 1, column: offset + 1 }) }),
    executeEdits: vi.fn((_source: string, [edit]: Array<{ range: Monaco.IRange; text: string }>) => {
      const at = edit.range.startColumn - 1;
      text = text.slice(0, at) + edit.text + text.slice(at);
      return true;
    }),
    setPosition: vi.fn(),
    focus: vi.fn(),
  };
  return { node, editor, text: () => text };
}

const press = (node: Element, button: number) => node.dispatchEvent(new MouseEvent('mousedown', { button, bubbles: true, cancelable: true }));

afterEach(() => {
  document.body.innerHTML = '';
});

describe('pastePrimaryOnMiddleClick', () => {
  it('takes what the release pastes into its hidden field and puts it where the pointer was', () => {
    const { node, editor, text } = fakeEditor();
    pastePrimaryOnMiddleClick(editor as unknown as Monaco.editor.ICodeEditor);
    expect(press(node, 1)).toBe(false); // the editor's own handling does not run
    const field = document.activeElement as HTMLTextAreaElement;
    expect(field.tagName).toBe('TEXTAREA');
    // What WebKitGTK does on the release: the PRIMARY text goes into the focused field.
    field.value = 'id, name';
    field.dispatchEvent(new Event('input'));
    expect(text()).toBe('SELECT id, name FROM t');
    expect(editor.setPosition).toHaveBeenCalledWith({ lineNumber: 1, column: 16 });
    expect(editor.focus).toHaveBeenCalled();
    expect(field.value).toBe('');
  });

  it.each([
    ['the left button', 0, false],
    ['the right button', 2, false],
    ['the middle button on a read-only editor', 1, true],
  ])('leaves %s to the editor', (_, button, readOnly) => {
    const { node, editor } = fakeEditor(readOnly);
    pastePrimaryOnMiddleClick(editor as unknown as Monaco.editor.ICodeEditor);
    expect(press(node, button)).toBe(true);
    expect(document.activeElement).toBe(document.body);
  });

  it('removes its field and listeners when removed', () => {
    const { node, editor } = fakeEditor();
    const remove = pastePrimaryOnMiddleClick(editor as unknown as Monaco.editor.ICodeEditor);
    remove();
    expect(document.querySelectorAll('textarea')).toHaveLength(0);
    expect(press(node, 1)).toBe(true);
  });
});
