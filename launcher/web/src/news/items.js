// What the news panels show of the answers they get.
import { monthDay } from '../logic/format.js'

export const NEWS_PAGE_SIZE = 2

export const listParams = (typeId) => ({ typeId, pageSize: NEWS_PAGE_SIZE, ageNo: 0 })

// Carousel slides of the news service: the body itself is the list.
export const serviceSlides = (body) =>
  Array.isArray(body) ? body.map((slide) => ({ link: slide.outerLink ?? '', image: slide.h5CarouselImage ?? '', clickable: Boolean(slide.outerLink) })) : null

// News items of a list answer, or null when the answer has none.
export function serviceItems(body, site) {
  const list = body?.data
  if (!Array.isArray(list) || list.length === 0) return null
  return list.map((item) => ({
    title: String(item.title ?? ''),
    time: monthDay(item.createTime ?? '', '/'),
    link: `${site}details.html?newsid=${item.id}`,
  }))
}

// The partner feed's slides; a slide without a picture ignores clicks.
export const feedSlides = (carousel) =>
  Array.isArray(carousel) ? carousel.map((slide) => ({ link: slide.url ?? '', image: slide.src ?? '', clickable: Boolean(slide.src) })) : []

export const FEED_CATEGORIES = ['category1', 'category2', 'category3', 'category4']

// The first items of one category of the partner feed.
export function feedItems(news, tab) {
  const list = news?.[FEED_CATEGORIES[tab]]
  if (!Array.isArray(list)) return []
  return list.slice(0, NEWS_PAGE_SIZE).map((item) => ({
    title: String(item.title ?? ''),
    time: monthDay(item.date ?? '', '-'),
    link: String(item.url ?? ''),
  }))
}
