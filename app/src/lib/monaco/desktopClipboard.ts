// Paste from the editor's context menu. Two things stand in its way in the standalone editor:
// its paste command asks for a product service that only the full workbench registers (the
// command then throws before it pastes), and the browser clipboard service reads the clipboard
// through navigator.clipboard.readText(), which WebKitGTK answers with an empty text for what
// other programs put on the desktop clipboard. So a product service is registered here, and as
// the window lets the page read the clipboard (the shell's view settings) the menu's Paste runs
// the browser's own paste command on the editor: the editor then receives the same paste event
// as for Ctrl+V.
// @ts-expect-error the module has no declaration file
import { StandaloneServices } from 'monaco-editor/esm/vs/editor/standalone/browser/standaloneServices.js';
// @ts-expect-error the module has no declaration file
import { IClipboardService } from 'monaco-editor/esm/vs/platform/clipboard/common/clipboardService.js';
// @ts-expect-error the module has no declaration file
import { registerSingleton } from 'monaco-editor/esm/vs/platform/instantiation/common/extensions.js';
// @ts-expect-error the module has no declaration file
import { IProductService } from 'monaco-editor/esm/vs/platform/product/common/productService.js';

/** What the paste command reads of the product: a stable build (it then sends no telemetry). */
class EditorProductService {
  readonly _serviceBrand = undefined;
  readonly quality = 'stable';
}

// Registered when this module loads, before the first editor creates the services.
registerSingleton(IProductService, EditorProductService, 1 /* InstantiationType.Delayed */);

interface ClipboardService {
  triggerPaste: (targetWindowId?: number) => Promise<void> | undefined;
}

interface FocusableEditor {
  focus: () => void;
  onDidFocusEditorText: (listener: () => void) => unknown;
  onDidDispose: (listener: () => void) => unknown;
}

let installed = false;
// The editor whose text had the focus last: the context menu takes the focus while it is open.
let lastTextFocused: FocusableEditor | null = null;

/** Runs the document's paste command on the focused element; false when the page may not. */
export function pasteIntoFocused(doc: Document = document): boolean {
  try {
    return doc.execCommand('paste');
  } catch {
    return false;
  }
}

/**
 * Makes the editor's context-menu Paste use the browser's paste command, into `editor` when its
 * text had the focus last.
 */
export function installDesktopPaste(editor: FocusableEditor): void {
  editor.onDidFocusEditorText(() => {
    lastTextFocused = editor;
  });
  editor.onDidDispose(() => {
    if (lastTextFocused === editor) lastTextFocused = null;
  });
  if (installed) return;
  installed = true;
  const service = (StandaloneServices as { get: (id: unknown) => ClipboardService }).get(IClipboardService);
  const readByPromise = service.triggerPaste.bind(service);
  // undefined lets Monaco fall back to its own reading (when the page may not paste).
  service.triggerPaste = (targetWindowId) => {
    lastTextFocused?.focus();
    return pasteIntoFocused() ? Promise.resolve() : readByPromise(targetWindowId);
  };
}
