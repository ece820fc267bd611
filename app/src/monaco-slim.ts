// 'monaco-editor' is aliased to this file (vite.config.ts): the editor core without the
// json/css/html/typescript language services (and their workers) plus the sql grammar only.
// @ts-expect-error the entry has no declaration file; its API is that of 'monaco-editor'
export * from 'monaco-editor/esm/vs/editor/edcore.main.js';
import 'monaco-editor/esm/vs/basic-languages/sql/sql.contribution.js';
