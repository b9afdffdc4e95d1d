import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import * as shell from './fake_shell.js'
import { i18n } from '../src/i18n.js'
import * as api from '../src/news/api.js'
import News from '../src/components/News.vue'

vi.mock('../src/shell.js', () => import('./fake_shell.js'))
vi.mock('../src/news/api.js', () => ({ carousel: vi.fn(), news: vi.fn() }))

const listBody = (title) => ({ errCode: 200, data: [{ id: 7, title, createTime: '2024/03/15 10:00' }] })
const mountNews = () => mount(News, { global: { plugins: [i18n], stubs: { NewsCarousel: true } } })

beforeEach(() => {
  shell.reset()
  sessionStorage.clear()
  sessionStorage.setItem('offurl', 'https://jp.site.test/')
  vi.spyOn(console, 'log').mockImplementation(() => {})
  api.news.mockReset()
  api.carousel.mockResolvedValue([])
})

describe('News panel', () => {
  it('shows remote titles as text and opens their links through the shell', async () => {
    api.news.mockResolvedValue(listBody('<img src=x onerror=alert(1)>Patch'))
    const wrapper = mountNews()
    await flushPromises()
    expect(api.news).toHaveBeenCalledWith({ typeId: 0, pageSize: 2, ageNo: 0 })
    const item = wrapper.find('.item')
    expect(item.find('.title').text()).toBe('<img src=x onerror=alert(1)>Patch')
    expect(item.find('img').exists()).toBe(false)
    expect(item.find('.time').text()).toBe('03/15 10:00')
    await item.trigger('click')
    expect(shell.windowCalls).toEqual([{ method: 'openLink', args: ['https://jp.site.test/details.html?newsid=7'] }])
  })

  it('a tab click asks for that tab; a failed or empty answer keeps the shown list', async () => {
    api.news.mockResolvedValueOnce(listBody('First'))
    const wrapper = mountNews()
    await flushPromises()
    api.news.mockRejectedValueOnce(new Error('timeout'))
    await wrapper.findAll('.tab')[2].trigger('click')
    await flushPromises()
    api.news.mockResolvedValueOnce(undefined)
    await wrapper.findAll('.tab')[1].trigger('click')
    await flushPromises()
    expect(api.news.mock.calls.map(([params]) => params.typeId)).toEqual([0, 2, 1])
    expect(wrapper.find('.tab.active').text()).toBe('NOTICE')
    expect(wrapper.findAll('.item .title').map((t) => t.text())).toEqual(['First'])
  })
})
