import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { scriptBudget } from './bundle/scriptBudget';

const root = fileURLToPath(new URL('.', import.meta.url));
// The default server origin has one home, package.json; QUORVIA_API_ORIGIN overrides it per build.
const packageJson = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8')) as { config: { apiOrigin: string } };

export default defineConfig({
  root,
  base: '/',
  plugins: [react(), scriptBudget()],
  envPrefix: 'QUORVIA_',
  define: { __QUORVIA_DEFAULT_API_ORIGIN__: JSON.stringify(packageJson.config.apiOrigin) },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
    assetsInlineLimit: 0,
    // Feature screens are split into chunks fetched when first opened; the host packs
    // every chunk and serves it from memory like the rest.
  },
  test: {
    root,
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    setupFiles: ['./test-setup.ts'],
  },
});
