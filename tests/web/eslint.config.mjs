// ESLint for the browser page's script, its service worker, and the Node.js scripts and tests
// around them (scripts/lint.sh runs it from the repository's root).
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['**/node_modules/**', 'build/**']},
  js.configs.recommended,
  {
    // The page's script, ES modules the build joins into one (host/web/assemble_page.mjs), with
    // the module factories and their bytes from the scripts before it, and the decoder put
    // inside it.
    files: ['host/web/page/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: {
        ...globals.browser,
        createBrunomel: 'readonly',
        createBrunomelNative: 'readonly',
        brunomelModules: 'readonly',
        Inflate: 'readonly',
      },
    },
  },
  {
    files: ['host/web/inflate.js', 'host/web/site.js'],
    languageOptions: {sourceType: 'script', globals: globals.browser},
  },
  {
    files: ['host/web/service-worker.js'],
    languageOptions: {sourceType: 'script', globals: globals.serviceworker},
  },
  {
    // Node.js modules; the tests and the bench also hand functions to the page, which run there.
    files: ['**/*.mjs'],
    languageOptions: {
      sourceType: 'module',
      globals: {...globals.node, ...globals.browser},
    },
  },
  {
    rules: {
      'no-unused-vars': ['error', {argsIgnorePattern: '^_', caughtErrors: 'none'}],
      eqeqeq: ['error', 'always'],
      'no-var': 'error',
      'prefer-const': 'error',
    },
  },
];
