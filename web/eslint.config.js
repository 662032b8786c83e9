// Lint for the web client: TypeScript, React hooks, and the folder order
// app → areas → shell/ui → api → platform → i18n, checked on every import.
import js from '@eslint/js';
import prettier from 'eslint-config-prettier';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// Feature folders. The last four have no code yet; listing them keeps the rule ready.
const AREAS = [
  'session',
  'update',
  'items',
  'capture',
  'inbox',
  'today',
  'reviews',
  'people',
  'calendar',
  'plugins',
  'settings',
  'connect',
  'lists',
  'item',
  'search',
  'editor',
  'notes',
].map((area) => `./src/${area}`);

const below = (layers) => layers.map((layer) => `./src/${layer}`);

// Each zone: files under `target` may not import from `from`.
const LAYER_ZONES = [
  {
    target: ['./src/!(app)/**/*', './src/*.ts'],
    from: './src/app',
    message: 'Only the app (and main.tsx) may import from app/.',
  },
  {
    target: below(['shell', 'ui', 'api', 'platform', 'i18n', 'testing']),
    from: AREAS,
    message: 'Lower layers may not import from an area.',
  },
  { target: './src/ui', from: './src/shell', message: 'ui/ sits below shell/.' },
  {
    target: below(['api', 'platform', 'i18n', 'testing']),
    from: below(['shell', 'ui']),
    message: 'shell/ and ui/ sit above api/.',
  },
  { target: below(['platform', 'i18n', 'testing']), from: './src/api', message: 'api/ sits above platform/.' },
  { target: below(['i18n', 'testing']), from: './src/platform', message: 'platform/ sits above i18n/.' },
];

// Only platform/ knows desktop from browser; everyone else asks it for a capability.
const DESKTOP_QUESTION = {
  group: ['**/platform/adapter'],
  importNames: ['isDesktop'],
  message: 'Ask platform/capabilities for what you need instead of whether this is the desktop.',
};
const TEST_HELPERS = {
  group: ['**/testing/*', '**/platform/fakeBridge'],
  message: 'Test helpers are for tests only.',
};

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks, import: importPlugin },
    settings: {
      'import/resolver': { typescript: { project: './tsconfig.json' }, node: true },
      'import/extensions': ['.ts', '.tsx', '.js'],
    },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'import/no-restricted-paths': ['error', { zones: LAYER_ZONES }],
      'import/no-cycle': ['error', { ignoreExternal: true }],
      'import/no-self-import': 'error',
      'import/no-useless-path-segments': 'error',
      'no-restricted-imports': ['error', { patterns: [DESKTOP_QUESTION, TEST_HELPERS] }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/platform/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { patterns: [TEST_HELPERS] }] },
  },
  {
    files: ['src/**/*.test.{ts,tsx}', 'src/testing/**', 'src/platform/fakeBridge.ts'],
    rules: { 'no-restricted-imports': ['error', { patterns: [DESKTOP_QUESTION] }] },
  },
  {
    files: ['src/platform/**/*.test.{ts,tsx}'],
    rules: { 'no-restricted-imports': 'off' },
  },
  {
    files: ['*.{js,mjs,ts}', 'scripts/**/*.{js,mjs}'],
    languageOptions: { globals: globals.node },
  },
  prettier,
);
