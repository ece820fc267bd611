import js from '@eslint/js';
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
);
