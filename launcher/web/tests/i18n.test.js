import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { documentLanguage, followDocumentLanguage, i18n } from '../src/i18n.js'

const cjkFaces = (fontFamily) => fontFamily.split(', ').filter((face) => face.includes('CJK'))

describe('document language', () => {
  it.each([
    ['en_us', 'en', 'SC'],
    ['en_uk', 'en', 'SC'],
    ['ja_jp', 'ja', 'JP'],
    ['ko_kr', 'ko', 'KR'],
    ['zh_cn', 'zh-CN', 'SC'],
    ['zh_tw', 'zh-TW', 'TC'],
    ['fr_fr', 'en', 'SC'],
  ])('table %s reads as %s with the CJK %s face first', (key, lang, script) => {
    const page = documentLanguage(key)
    expect(page.lang).toBe(lang)
    const faces = cjkFaces(page.fontFamily)
    expect(faces[0]).toBe(`"Noto Sans CJK ${script}"`)
    expect([...faces].sort()).toEqual(['"Noto Sans CJK JP"', '"Noto Sans CJK KR"', '"Noto Sans CJK SC"', '"Noto Sans CJK TC"'])
    expect(page.fontFamily.endsWith('sans-serif')).toBe(true)
  })

  let stop
  afterEach(() => {
    stop?.()
    i18n.global.locale.value = 'en_us'
  })

  it('follows the active message table on the page root', async () => {
    const root = document.createElement('html')
    stop = followDocumentLanguage(root)
    expect(root.lang).toBe('en')
    i18n.global.locale.value = 'zh_tw'
    await nextTick()
    expect(root.lang).toBe('zh-TW')
    expect(cjkFaces(root.style.fontFamily)[0]).toBe('"Noto Sans CJK TC"')
  })
})
