// Lint rules for the project's JavaScript: ESLint's recommended set (no-undef and
// no-unused-vars among them) on ES modules, with the globals of where each file runs.
// Run with scripts/format.sh (fixes what is safe) or `npx eslint .`; scripts/test.sh fails on
// any finding.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['node_modules/', 'build/', 'tools/art/node_modules/'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    // `const { img, ...rest } = o` is how a property is left out of a copy.
    rules: { 'no-unused-vars': ['error', { ignoreRestSiblings: true }] },
  },
  // The page: runs in the web view or a browser only.
  { files: ['web/src/**/*.js'], languageOptions: { globals: globals.browser } },
  // The shell's page script: a classic script injected before the page's own.
  {
    files: ['host/shell/src/bridge.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  // Node programs: the development server, node tests, tools, benchmarks, end-to-end drivers.
  {
    files: ['**/*.mjs', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
  // Node programs that drive a browser: the functions they hand to the page run there, and see
  // the page's own globals: the cat that main.js exposes, the shell's bridge, the stub host the
  // page tests install and what their stubs record.
  {
    files: ['test/browser/**/*.mjs', 'bench/*.mjs', 'host/tests/e2e/host.test.mjs'],
    languageOptions: {
      globals: {
        ...globals.node,
        ...globals.browser,
        cat: 'readonly',
        shellBridge: 'readonly',
        __host: 'readonly',
        __bowl: 'writable',
        __bowls: 'writable',
        __keys: 'writable',
        __starts: 'writable',
      },
    },
  },
];
