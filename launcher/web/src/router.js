import { createMemoryHistory, createRouter } from 'vue-router'

export const router = createRouter({
  // One screen for the page's whole life: the route is kept in memory and the page's address
  // stays as the launcher loaded it.
  history: createMemoryHistory(),
  routes: [{ path: '/', name: 'Home', component: () => import('./views/Home.vue') }],
})
