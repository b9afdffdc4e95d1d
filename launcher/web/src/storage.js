// Browser storage shared by the components. Session keys last as long as the page; local keys
// persist in the web view's profile. Every value is a string; absent keys read as null.
import { computed, reactive } from 'vue'

// Bumped on every local write, so that views of a local key follow changes made in this page
// (the browser's storage event only reports writes from other pages).
const localRevisions = reactive({})

export function setSessionStorage(key, value) {
  sessionStorage.setItem(key, value)
}

export function getSessionStorage(key) {
  return sessionStorage.getItem(key)
}

export function setLocalStorage(key, value) {
  localStorage.setItem(key, value)
  localRevisions[key] = (localRevisions[key] ?? 0) + 1
}

export function getLocalStorage(key) {
  return localStorage.getItem(key)
}

// JSON value of a stored text, or null when absent or unreadable.
export function parseStored(text) {
  if (text === null) return null
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}

export const readLocalJson = (key) => parseStored(getLocalStorage(key))
export const readSessionJson = (key) => parseStored(getSessionStorage(key))

// A computed view of a local key's JSON value that follows this page's writes.
export function useLocalJson(key) {
  return computed(() => {
    void localRevisions[key]
    return readLocalJson(key)
  })
}

export const LAUNCHER_SETTING = 'launcherSeting'
export const INIT_INFO = 'initInfo'
