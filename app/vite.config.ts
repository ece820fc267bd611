/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';
import { pruneUnusedCss } from './build-plugins/pruneUnusedCss.ts';

// 'monaco-editor' resolves to src/monaco-slim.ts: the editor core plus the sql grammar only,
// without the json/css/html/typescript language services and their workers.
const monacoSlim = fileURLToPath(new URL('./src/monaco-slim.ts', import.meta.url));

export default defineConfig({
  plugins: [react(), pruneUnusedCss()],
  resolve: {
    alias: [{ find: /^monaco-editor$/, replacement: monacoSlim }],
  },
  base: '/', // served from vantora://app/
  worker: { format: 'es' },
  server: { port: 1421, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4000, // the editor chunk is about 3.5 MB raw
    reportCompressedSize: false,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test-utils/setup.ts'],
    css: false,
    restoreMocks: true,
    // Interaction tests drive real components through many renders; on a loaded two-core
    // machine that can take several seconds, which is not a failure.
    testTimeout: 30_000,
  },
});
