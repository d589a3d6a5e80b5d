import path from 'node:path';
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const clientRoot = path.join(path.dirname(fileURLToPath(import.meta.url)), 'client');

/**
 * The client's layer of a file: 'core', 'ui', 'features/<name>', 'frame', or undefined for
 * the entry files at the client root and anything outside the client.
 */
function layerOf(file) {
  const relative = path.relative(clientRoot, file).split(path.sep);
  if (relative[0] === '..' || relative.length < 2) return undefined;
  if (relative[0] === 'features') return relative.length > 2 ? `features/${relative[1]}` : 'features';
  return ['core', 'ui', 'frame'].includes(relative[0]) ? relative[0] : undefined;
}

/** What each layer may import besides itself: core <- ui <- features <- frame (the shell). */
function allowed(from, to) {
  if (from === undefined || from === 'frame' || to === undefined || from === to) return true;
  if (to === 'core') return true;
  if (to === 'ui') return from !== 'core';
  return false;
}

const layerRule = {
  meta: {
    type: 'problem',
    docs: { description: 'Imports run one way: core <- ui <- features <- frame; features never import each other.' },
    messages: { crossing: '{{from}} may not import {{to}} ({{source}}).' },
    schema: [],
  },
  create(context) {
    const from = layerOf(context.filename);
    if (from === undefined || from === 'frame') return {};
    const check = (node) => {
      const source = node.source?.value;
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      const to = layerOf(path.resolve(path.dirname(context.filename), source));
      if (!allowed(from, to)) context.report({ node: node.source, messageId: 'crossing', data: { from, to, source } });
    };
    return { ImportDeclaration: check, ImportExpression: check, ExportNamedDeclaration: check, ExportAllDeclaration: check };
  },
};

export default tseslint.config(
  { ignores: ['node_modules/', 'build/', 'build-*/', 'dist/', 'client/dist/', 'test-results/', 'playwright-report/', 'out/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
      // Slices join the store's state type by interface merging, which needs `interface X extends Slice {}`.
      '@typescript-eslint/no-empty-object-type': ['error', { allowInterfaces: 'with-single-extends' }],
    },
  },
  // The test summary strips terminal colour codes.
  { files: ['scripts/**'], rules: { 'no-control-regex': 'off' } },
  {
    files: ['client/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks, quorvia: { rules: { layers: layerRule } } },
    rules: { ...reactHooks.configs.flat.recommended.rules, 'quorvia/layers': 'error' },
  },
  {
    files: ['client/**/*.tsx'],
    ...jsxA11y.flatConfigs.recommended,
    rules: {
      ...jsxA11y.flatConfigs.recommended.rules,
      // Radix check boxes are buttons that a wrapping label names.
      'jsx-a11y/label-has-associated-control': ['error', { controlComponents: ['Checkbox.Root'], depth: 3 }],
    },
  },
);
