import { createI18n, useI18n } from 'vue-i18n'
import { DEFAULT_LANG, messages } from './lang/index.js'
import { getSessionStorage } from './storage.js'

export const i18n = createI18n({ legacy: false, globalInjection: true, locale: DEFAULT_LANG, messages })

// Every component takes its locale from the stored language when it is built.
export function useLangLocale() {
  const { t, locale } = useI18n()
  const lang = getSessionStorage('lang')
  if (typeof lang === 'string') locale.value = lang
  return { t, lang }
}
