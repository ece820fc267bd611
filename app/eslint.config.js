import { readdirSync } from 'node:fs';
import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Only src/api talks to the native bridge; everything else goes through its wrappers.
// (src/test-utils installs the fake bridge that tests use.)
const bridgeBoundary = {
  files: ['src/**/*.{ts,tsx}'],
  ignores: ['src/api/**', 'src/test-utils/**'],
  rules: {
    'no-restricted-syntax': [
      'error',
      {
        selector: 'MemberExpression[property.name="__vantoraInvoke"]',
        message: 'Call the native bridge only through src/api.',
      },
      {
        selector: 'Identifier[name="__vantoraInvoke"]',
        message: 'Call the native bridge only through src/api.',
      },
    ],
  },
};

// Layers: lib holds pure code (no stores, no components); api and stores never reach up into
// components. lib/connect is the connect flow, which records servers and log entries in the
// stores: it may use them, but not components.
const restrictImports = (files, groups, ignores = []) => ({
  files,
  ignores,
  rules: {
    'no-restricted-imports': ['error', { patterns: groups.map(({ group, message }) => ({ group, message })) }],
  },
});
const NO_STORES = { group: ['**/stores', '**/stores/**'], message: 'lib holds pure code: pass store values in.' };
const NO_COMPONENTS = { group: ['**/components', '**/components/**'], message: 'Only components import components.' };
const importZones = [
  restrictImports(['src/lib/**/*.{ts,tsx}'], [NO_STORES, NO_COMPONENTS], ['src/lib/connect/**']),
  restrictImports(['src/api/**/*.{ts,tsx}', 'src/stores/**/*.{ts,tsx}', 'src/lib/connect/**/*.{ts,tsx}'], [NO_COMPONENTS]),
];

// No module may reach itself again through its imports (`import type` does not count: it is gone
// once built).
const noCycles = {
  files: ['src/**/*.{ts,tsx}'],
  plugins: { 'import-x': importX },
  settings: {
    'import-x/extensions': ['.ts', '.tsx', '.js'],
    'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
    'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js'] })],
  },
  rules: { 'import-x/no-cycle': ['error', { ignoreExternal: true }] },
};

// A folder of src/features is a feature of its own: code outside it imports it only through its
// index.ts, never a file inside. Every folder there is one, without listing it here.
const features = readdirSync(new URL('./src/features', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const featureBoundaries = {
  files: ['src/**/*.{ts,tsx}'],
  plugins: { 'import-x': importX },
  rules: {
    'import-x/no-restricted-paths': [
      'error',
      {
        zones: features.map((feature) => ({
          target: ['./src/*', `./src/!(features)/**/*`, ...features.filter((other) => other !== feature).map((other) => `./src/features/${other}/**/*`)],
          from: `./src/features/${feature}`,
          except: ['./index.ts'],
          message: `Import src/features/${feature} through its index.ts.`,
        })),
      },
    ],
  },
};

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'coverage'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,js}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  bridgeBoundary,
  ...importZones,
  noCycles,
  featureBoundaries,
);
