// The middle button pastes the desktop's PRIMARY selection (what was last selected anywhere) at
// the pointer, as in every Linux text field. WebKitGTK inserts the PRIMARY text into the focused
// field as the release's default action, but the paste event it sends first carries the
// CLIPBOARD's text, which is what the editor would insert. So the press hands the focus to a
// hidden field of our own, the release's default action fills it with the PRIMARY text, and that
// text goes into the editor where the pointer was.
import type * as Monaco from 'monaco-editor';

const MIDDLE_BUTTON = 1;

function hiddenField(): HTMLTextAreaElement {
  const field = document.createElement('textarea');
  field.setAttribute('aria-hidden', 'true');
  field.tabIndex = -1;
  Object.assign(field.style, { position: 'fixed', left: '-10000px', top: '0', width: '1px', height: '1px', opacity: '0' });
  document.body.append(field);
  return field;
}

/** Installs the middle-button paste on `editor`; the returned function removes it. */
export function pastePrimaryOnMiddleClick(editor: Monaco.editor.ICodeEditor): () => void {
  const node = editor.getDomNode();
  if (!node) return () => {};
  const field = hiddenField();
  let target: Monaco.IPosition | null = null;

  const onPress = (event: MouseEvent) => {
    if (event.button !== MIDDLE_BUTTON || editor.getRawOptions().readOnly) return;
    target = editor.getTargetAtClientPoint(event.clientX, event.clientY)?.position ?? editor.getPosition();
    field.value = '';
    field.focus();
    // The editor's own handling would take the focus back before the release.
    event.preventDefault();
    event.stopPropagation();
  };

  const onRelease = (event: MouseEvent) => {
    if (event.button !== MIDDLE_BUTTON) return;
    // Nothing to paste (an empty PRIMARY selection): the editor gets its focus back anyway.
    setTimeout(() => {
      if (document.activeElement === field) editor.focus();
    }, 0);
  };

  const onInput = () => {
    const text = field.value;
    field.value = '';
    const model = editor.getModel();
    const at = target;
    target = null;
    editor.focus();
    if (!text || !at || !model) return;
    const range = { startLineNumber: at.lineNumber, startColumn: at.column, endLineNumber: at.lineNumber, endColumn: at.column };
    editor.executeEdits('primary-selection', [{ range, text, forceMoveMarkers: true }]);
    editor.setPosition(model.getPositionAt(model.getOffsetAt(at) + text.length));
  };

  node.addEventListener('mousedown', onPress, true);
  node.addEventListener('mouseup', onRelease, true);
  field.addEventListener('input', onInput);
  return () => {
    node.removeEventListener('mousedown', onPress, true);
    node.removeEventListener('mouseup', onRelease, true);
    field.remove();
  };
}
