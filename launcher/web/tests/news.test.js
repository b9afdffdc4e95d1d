// @vitest-environment node
// The news service against a real HTTP server on 127.0.0.1.
import { createServer } from 'node:http'
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createService, withQuery } from '../src/news/service.js'
import { feedItems, feedSlides, listParams, serviceItems, serviceSlides } from '../src/news/items.js'

let server
let base
let nextBody
const requests = []

beforeAll(async () => {
  server = createServer((request, response) => {
    requests.push({ url: request.url, method: request.method })
    response.setHeader('Content-Type', 'application/json')
    response.end(JSON.stringify(nextBody))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  base = `http://127.0.0.1:${server.address().port}/jp`
})
afterAll(() => new Promise((resolve) => server.close(resolve)))
beforeEach(() => {
  requests.length = 0
  nextBody = { errCode: 200, data: [] }
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

describe('request rule', () => {
  it.each([
    ['the tab query', listParams(1), '/jp/index/listNews?typeId=1&pageSize=2&ageNo=0'],
    ['null and undefined parameters left out', { typeId: null, pageSize: 2, ageNo: undefined }, '/jp/index/listNews?pageSize=2'],
    ['encoded values', { q: 'a b&c=d/é' }, '/jp/index/listNews?q=a%20b%26c%3Dd%2F%C3%A9'],
    ['only absent parameters', { typeId: null }, '/jp/index/listNews'],
    ['no parameters', undefined, '/jp/index/listNews'],
  ])('GET with %s', async (_, params, url) => {
    await createService(base).get({ url: '/index/listNews', params })
    expect(requests).toEqual([{ method: 'GET', url }])
  })

  it('writes the query into the path itself', () => {
    expect(withQuery('/index/listNews', { typeId: 0 })).toBe('/index/listNews?typeId=0')
  })
})

describe('response rule', () => {
  it.each([
    ['200', { errCode: 200, data: [1] }],
    ['0', { errCode: 0, data: [1] }],
    ['absent', { data: [1] }],
    ['absent on a list body', [{ outerLink: '' }]],
  ])('yields the body when errCode is %s', async (_, body) => {
    nextBody = body
    await expect(createService(base).get({ url: '/index/carousel' })).resolves.toEqual(body)
  })

  it('yields nothing for another errCode and logs its message', async () => {
    nextBody = { errCode: 500, message: 'maintenance' }
    await expect(createService(base).get({ url: '/index/carousel' })).resolves.toBeUndefined()
    expect(console.log).toHaveBeenCalledWith('maintenance')
  })

  it('rejects when nothing listens', async () => {
    const closed = createServer()
    await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve))
    const { port } = closed.address()
    await new Promise((resolve) => closed.close(resolve))
    await expect(createService(`http://127.0.0.1:${port}`).get({ url: '/index/carousel' })).rejects.toBeTruthy()
  })
})

describe('base URL by channel', () => {
  async function pathUrlWith(channel) {
    vi.resetModules()
    const store = new Map(channel === undefined ? [] : [['channel', channel]])
    vi.stubGlobal('sessionStorage', { getItem: (key) => store.get(key) ?? null, setItem: (key, value) => store.set(key, value) })
    const { PATH_URL } = await import('../src/news/api.js')
    vi.unstubAllGlobals()
    return PATH_URL
  }

  it.each([
    [undefined, ''],
    ['5016', 'https://news.test/tw'],
    ['5025', 'https://news.test/kr'],
    ['5032', 'https://news.test/kr'],
    ['5034', 'https://feed.partner.test/news.json'],
    ['5045', 'https://news.test/cn'],
    ['5028', 'https://news.test/jp'],
    ['5050', 'https://news.test/jp'],
    ['5013', 'https://news.test/intl'],
    ['9999', 'https://news.test/intl'],
  ])('channel %s', async (channel, url) => {
    expect(await pathUrlWith(channel)).toBe(url)
  })
})

describe('what the panels show', () => {
  it('news items: month/day and time, and a details link on the site', () => {
    const body = { data: [{ id: 42, title: '<b>Patch</b> notes', createTime: '2024/03/15 10:00' }] }
    expect(serviceItems(body, 'https://jp.site.test/')).toEqual([
      { title: '<b>Patch</b> notes', time: '03/15 10:00', link: 'https://jp.site.test/details.html?newsid=42' },
    ])
  })

  it.each([[undefined], [{ data: [] }], [{ data: 'x' }]])('no news items in %j', (body) => {
    expect(serviceItems(body, 'https://jp.site.test/')).toBeNull()
  })

  it('carousel slides: a slide without a link ignores clicks', () => {
    expect(serviceSlides([{ outerLink: 'https://a.test/', h5CarouselImage: 'https://a.test/1.png' }, { outerLink: '', h5CarouselImage: 'https://a.test/2.png' }])).toEqual([
      { link: 'https://a.test/', image: 'https://a.test/1.png', clickable: true },
      { link: '', image: 'https://a.test/2.png', clickable: false },
    ])
    expect(serviceSlides({ errCode: 200 })).toBeNull()
  })

  it('partner feed: the first two items of the chosen category, dated 03/15', () => {
    const item = (n) => ({ title: `t${n}`, url: `https://p.test/${n}`, date: `2024-03-1${n}` })
    const news = { category1: [item(1), item(2), item(3)], category4: [item(5)] }
    expect(feedItems(news, 0)).toEqual([
      { title: 't1', time: '03/11', link: 'https://p.test/1' },
      { title: 't2', time: '03/12', link: 'https://p.test/2' },
    ])
    expect(feedItems(news, 3)).toEqual([{ title: 't5', time: '03/15', link: 'https://p.test/5' }])
    expect(feedItems(news, 1)).toEqual([])
    expect(feedItems(null, 0)).toEqual([])
    expect(feedSlides([{ url: 'https://p.test/', src: '' }])).toEqual([{ link: 'https://p.test/', image: '', clickable: false }])
  })
})
