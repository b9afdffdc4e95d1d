import { createRouter, createWebHashHistory } from 'vue-router'

export const router = createRouter({
  // The pages are served from the launcher's own scheme: the route lives in the fragment.
  history: createWebHashHistory(),
  routes: [{ path: '/', name: 'Home', component: () => import('./views/Home.vue') }],
})
