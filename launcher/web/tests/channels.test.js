import { beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import * as shell from './fake_shell.js'
import { applyChannel, logoKey, legalLinks } from '../src/channels.js'
import { messages } from '../src/lang/index.js'
import Sidebar from '../src/components/Sidebar.vue'

vi.mock('../src/shell.js', () => import('./fake_shell.js'))

const session = () => Object.fromEntries(['channel', 'offurl', 'lang', 'channelUrl'].map((key) => [key, sessionStorage.getItem(key)]))
const linkNames = () => JSON.parse(sessionStorage.getItem('channelUrl')).map((link) => link.name)

beforeEach(() => {
  shell.reset()
  sessionStorage.clear()
})

describe('channel step', () => {
  it.each([
    ['5016', 'en-US', { channel: '5016', offurl: 'https://tw.site.test/', lang: 'zh_tw' }, [' fb', 'ytb', ' discord', 'baha', 'twitter']],
    ['5013', 'ko-KR', { channel: '5013', offurl: 'https://intl.site.test/', lang: 'ko_kr' }, null],
    ['5013', 'fr-FR', { channel: '5013', offurl: 'https://intl.site.test/', lang: 'en_us' }, null],
    ['5034', 'ja-JP', { channel: '5034', offurl: 'https://partner.site.test/', lang: 'en_us' }, ['x', 'tiktok', 'discord', 'fb', 'instagram', 'ytb', 'reddit']],
    ['5045', 'en-US', { channel: '5045', offurl: 'https://cn.site.test/', lang: 'zh_cn' }, null],
    ['5028', 'en-US', { channel: '5028', offurl: 'https://jp.site.test/', lang: 'ja_jp' }, ['home', 'x', ' discord', 'ytb']],
    ['9999', 'ko-KR', { channel: '9999', offurl: null, lang: null }, null],
  ])('channel %s with system language %s', (channel, lang, expected, links) => {
    applyChannel({ channel, lang })
    expect(session()).toMatchObject(expected)
    if (links) expect(linkNames()).toEqual(links)
    else expect(sessionStorage.getItem('channelUrl')).toBeNull()
  })

  it.each([
    ['zh-TW', 'zh_tw'],
    ['zh-HK', 'zh_tw'],
    ['zh-MO', 'zh_tw'],
    ['zh-CN', 'zh_cn'],
    ['zh-SG', 'zh_cn'],
    ['ja-JP', 'ja_jp'],
    ['en-GB', 'en_us'],
  ])('a channel that follows the system reads %s with the %s table', (lang, key) => {
    applyChannel({ channel: '5013', lang })
    expect(sessionStorage.getItem('lang')).toBe(key)
  })

  it.each([[null], ['5016'], [['5016', 'zh-TW']], [undefined]])('stores nothing for the answer %j', (answer) => {
    applyChannel(answer)
    expect(sessionStorage.length).toBe(0)
  })

  it('points the "home" link at the channel site and the others at community pages', () => {
    applyChannel({ channel: '5050', lang: 'ja-JP' })
    const [home, x] = JSON.parse(sessionStorage.getItem('channelUrl'))
    expect(home.webUrl).toBe('https://jp.site.test/')
    expect(x.webUrl).toBe('https://social.test/5050/x')
  })
})

describe('start-up', () => {
  beforeEach(() => {
    vi.resetModules()
    document.body.innerHTML = '<div id="app"></div>'
    vi.doMock('../src/router.js', async () => {
      const { createRouter, createMemoryHistory } = await import('vue-router')
      const Home = { template: '<p class="home">{{ $t("home.tx2") }}</p>' }
      return { router: createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: Home }] }) }
    })
  })

  async function start(answer) {
    await import('../src/main.js')
    await shell.settled()
    expect(document.querySelector('.container')).toBeNull()
    if (answer instanceof Error) shell.rejectCall('get_lang', answer.message)
    else shell.resolveCall('get_lang', answer)
    await vi.waitFor(() => expect(document.querySelector('.home')).not.toBeNull())
  }

  it('mounts after the channel step with the stored language and exposes the shell', async () => {
    await start({ channel: '5025', lang: 'en-US' })
    expect(sessionStorage.getItem('lang')).toBe('ko_kr')
    expect(window.velmoraShell.invoke).toBe(shell.invoke)
  })

  it('mounts in English with nothing stored when get_lang is rejected', async () => {
    await start(new Error('command get_lang not found'))
    expect(sessionStorage.length).toBe(0)
    expect(document.querySelector('.home').textContent).toBe('Start')
  })
})

describe('message tables', () => {
  const keysOf = (table) => Object.entries(table).flatMap(([group, texts]) => Object.keys(texts).map((key) => `${group}.${key}`))

  it.each(Object.keys(messages))('%s has every key of en_us, each with a text', (lang) => {
    expect(keysOf(messages[lang]).sort()).toEqual(keysOf(messages.en_us).sort())
    for (const key of keysOf(messages[lang])) expect(key.split('.').reduce((t, k) => t[k], messages[lang])).not.toBe('')
    expect(messages[lang].home.tx11).toBe('Velmora')
  })

  it('has the Korean time words', () => {
    expect(Object.values(messages.ko_kr.time)).toEqual(['년', '월', '주', '일', '시', '분', '초'])
  })
})

describe('logo rule', () => {
  it.each([
    [5016, 'zh_tw'],
    [5025, 'ko_kr'],
    [5032, 'ko_kr'],
    [5045, 'zh_cn'],
    [5028, 'ja_jp'],
    [5050, 'ja_jp'],
    [5034, 'en_us'],
    [1, 'en_us'],
  ])('channel %i shows the %s logo', (channel, key) => {
    expect(logoKey(channel)).toBe(key)
  })
})

describe('terms and privacy links', () => {
  it.each([
    ['absent (the Taiwan site counts)', undefined, 'https://tw.site.test/privacypolicy.html?agreement_id=23&section=2&title=TermsofService', 'https://tw.site.test/privacypolicy.html?agreement_id=23&section=3&title=PrivacyPolicy'],
    ['the Korea site', 'https://kr.site.test/', 'https://intl.site.test/privacypolicy.html?agreement_id=28&section=2&title=TermsofService', 'https://intl.site.test/privacypolicy.html?agreement_id=28&section=3&title=PrivacyPolicy'],
    ['the partner site', 'https://partner.site.test/', 'https://publisher.test/Velmora/terms.php', 'https://publisher.test/Velmora/privacy.php'],
    ['the mainland site', 'https://cn.site.test/', 'https://account.test/#/agreement?agreement_id=71&section=3', 'https://account.test/#/agreement?agreement_id=71&section=2'],
    ['the Japan site', 'https://jp.site.test/', 'https://jp.site.test/privacypolicy.html?agreement_id=59&section=2&title=TermsofService&logo=Tarnwick', 'https://jp.site.test/privacypolicy.html?agreement_id=59&section=3&title=PrivacyPolicy&logo=Tarnwick'],
  ])('for %s', (_, offurl, terms, privacy) => {
    expect(legalLinks(offurl)).toEqual({ terms, privacy })
  })
})

describe('Sidebar', () => {
  it('renders one link per stored entry in order, with the icon class of the trimmed name', async () => {
    applyChannel({ channel: '5016', lang: 'zh-TW' })
    const wrapper = mount(Sidebar)
    const items = wrapper.findAll('a')
    expect(items.map((a) => a.find('div').classes())).toEqual([
      ['fb', 'link_btn'],
      ['ytb', 'link_btn'],
      ['discord', 'link_btn'],
      ['baha', 'link_btn'],
      ['twitter', 'link_btn'],
    ])
    expect(items.every((a) => a.attributes('target') === '_blank')).toBe(true)
    await items[2].trigger('click')
    expect(shell.windowCalls).toEqual([{ method: 'openLink', args: ['https://social.test/5016/discord'] }])
  })

  it.each([
    ['absent', null],
    ['unreadable', '{not json'],
  ])('renders nothing when the list is %s', (_, stored) => {
    if (stored) sessionStorage.setItem('channelUrl', stored)
    expect(mount(Sidebar).find('.sidebar').exists()).toBe(false)
  })
})
