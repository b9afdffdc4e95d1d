// Addresses of the outside services and sites, given at build time (see launcher/web/CMakeLists.txt).
const env = import.meta.env

// Site base URLs end in "/": pages are appended to them.
const site = (url) => (!url || url.endsWith('/') ? url ?? '' : `${url}/`)
// Service base URLs do not: request paths start with "/".
const service = (url) => (url ?? '').replace(/\/+$/, '')

export const SITES = {
  international: site(env.VITE_SITE_INTERNATIONAL),
  taiwan: site(env.VITE_SITE_TAIWAN),
  korea: site(env.VITE_SITE_KOREA),
  partner: site(env.VITE_SITE_PARTNER),
  mainland: site(env.VITE_SITE_MAINLAND),
  japan: site(env.VITE_SITE_JAPAN),
}

export const NEWS_SERVICES = {
  default: service(env.VITE_NEWS_DEFAULT),
  taiwan: service(env.VITE_NEWS_TAIWAN),
  korea: service(env.VITE_NEWS_KOREA),
  mainland: service(env.VITE_NEWS_MAINLAND),
  japan: service(env.VITE_NEWS_JAPAN),
}

export const PARTNER_FEED_URL = env.VITE_PARTNER_FEED ?? ''
export const PARTNER_PUBLISHER_URL = service(env.VITE_PARTNER_PUBLISHER)
export const USER_CENTRE_URL = service(env.VITE_USER_CENTRE)
export const SOCIAL_BASE_URL = service(env.VITE_SOCIAL_BASE)
