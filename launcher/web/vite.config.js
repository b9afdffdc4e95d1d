import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

const page = (name) => fileURLToPath(new URL(name, import.meta.url))

export default defineConfig({
  plugins: [vue()],
  // The launcher serves the bundle from its own resources, so every URL stays relative.
  base: './',
  server: { port: 1420, strictPort: true },
  build: {
    // Qt WebEngine 5.15 runs Chromium 87: newer syntax would not parse there.
    target: 'chrome87',
    // The launcher's build passes --outDir inside its build tree.
    outDir: '../dist',
    emptyOutDir: true,
    // Chromium 87 has module preload; the polyfill would fall back to fetch(), which the
    // launcher's scheme does not serve.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: page('./index.html'),
        splashscreen: page('./splashscreen.html'),
      },
    },
  },
  test: {
    include: ['tests/**/*.test.js'],
  },
})
