import { watch } from 'vue'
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

// The document language of each message table, and the CJK face of its script. Han characters
// shared by Chinese, Japanese and Korean take their letter forms from the first CJK face the
// browser finds, so that face leads the list.
const DOCUMENT_LANGUAGES = {
  en_us: ['en', 'SC'],
  en_uk: ['en', 'SC'],
  ja_jp: ['ja', 'JP'],
  ko_kr: ['ko', 'KR'],
  zh_cn: ['zh-CN', 'SC'],
  zh_tw: ['zh-TW', 'TC'],
}
const CJK_SCRIPTS = ['SC', 'TC', 'JP', 'KR']

export function documentLanguage(key) {
  const [lang, script] = DOCUMENT_LANGUAGES[key] ?? DOCUMENT_LANGUAGES[DEFAULT_LANG]
  const scripts = [script, ...CJK_SCRIPTS.filter((other) => other !== script)]
  const faces = scripts.map((name) => `"Noto Sans CJK ${name}"`)
  return { lang, fontFamily: ['"Segoe UI"', ...faces, '"DejaVu Sans"', 'sans-serif'].join(', ') }
}

// Keeps the page's language and font list in step with the active message table.
export function followDocumentLanguage(root = document.documentElement) {
  return watch(
    i18n.global.locale,
    (key) => {
      const { lang, fontFamily } = documentLanguage(key)
      root.lang = lang
      root.style.fontFamily = fontFamily
    },
    { immediate: true },
  )
}
