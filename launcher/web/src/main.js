import { createApp } from 'vue'
import App from './App.vue'
import { applyChannel } from './channels.js'
import { followDocumentLanguage, i18n } from './i18n.js'
import { router } from './router.js'
import * as shell from './shell.js'

// The page's debug hook: end-to-end tests and the in-page console reach the shell here.
window.velmoraShell = shell
followDocumentLanguage()

// Mounting waits for the channel step, so that the home screen, its news source and every
// component's locale see the stored channel. A failed get_lang leaves the defaults.
shell
  .invoke('get_lang')
  .then(applyChannel, () => {})
  .finally(() => createApp(App).use(router).use(i18n).mount('#app'))
