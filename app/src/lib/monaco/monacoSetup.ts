// Monaco comes from the application bundle, never from a CDN: the loader of
// @monaco-editor/react is handed the bundled namespace, and the one worker that the sql
// language needs (the generic editor worker) is bundled by Vite as a module worker.
import * as monaco from 'monaco-editor';
import EditorWorker from 'monaco-editor/esm/vs/editor/editor.worker.js?worker';
import { loader } from '@monaco-editor/react';

self.MonacoEnvironment = {
  getWorker: (_workerId: string, label: string) => new EditorWorker({ name: label }),
};

loader.config({ monaco });

export { monaco };
