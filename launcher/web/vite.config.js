import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

const page = (name) => fileURLToPath(new URL(name, import.meta.url))

export default defineConfig({
  plugins: [vue()],
  // vue-i18n runs in composition mode only and without devtools.
  define: {
    __VUE_I18N_FULL_INSTALL__: true,
    __VUE_I18N_LEGACY_API__: false,
    __INTLIFY_PROD_DEVTOOLS__: false,
  },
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
    environment: 'happy-dom',
    // Addresses of the outside services as a release build would get them from CMake.
    env: {
      VITE_SITE_INTERNATIONAL: 'https://intl.site.test/',
      VITE_SITE_TAIWAN: 'https://tw.site.test/',
      VITE_SITE_KOREA: 'https://kr.site.test/',
      VITE_SITE_PARTNER: 'https://partner.site.test/',
      VITE_SITE_MAINLAND: 'https://cn.site.test/',
      VITE_SITE_JAPAN: 'https://jp.site.test/',
      VITE_NEWS_DEFAULT: 'https://news.test/intl',
      VITE_NEWS_TAIWAN: 'https://news.test/tw',
      VITE_NEWS_KOREA: 'https://news.test/kr',
      VITE_NEWS_MAINLAND: 'https://news.test/cn',
      VITE_NEWS_JAPAN: 'https://news.test/jp',
      VITE_PARTNER_FEED: 'https://feed.partner.test/news.json',
      VITE_PARTNER_PUBLISHER: 'https://publisher.test',
      VITE_USER_CENTRE: 'https://account.test',
      VITE_SOCIAL_BASE: 'https://social.test',
    },
  },
})
