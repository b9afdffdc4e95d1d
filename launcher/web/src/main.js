import { createApp } from 'vue'
import App from './App.vue'
import * as shell from './shell.js'

// The page's debug hook: end-to-end tests and the in-page console reach the shell here.
window.velmoraShell = shell

createApp(App).mount('#app')
