// Distribution channels: each decides the language, the logo, the site, the news source and the
// social links of the front end.
import { DEFAULT_LANG, messages } from './lang/index.js'
import { NEWS_SERVICES, PARTNER_FEED_URL, SITES, SOCIAL_BASE_URL, USER_CENTRE_URL, PARTNER_PUBLISHER_URL } from './settings.js'
import { getSessionStorage, setSessionStorage } from './storage.js'

const row = (channel, lang, source_code, offUrl, host) => [channel, { lang, source_code, channel, host, offUrl }]

// `lang` and `source_code` are build tags of the channel; `host` is its news service.
export const CHANNELS = Object.fromEntries([
  row(5003, '', '72-vel-hw-beta-windows-launcher', SITES.international, NEWS_SERVICES.default),
  row(5013, 'en-us', '70-vel-hw-pre-windows-launcher', SITES.international, NEWS_SERVICES.default),
  row(5016, 'zh-tw', '78-vel-tw-windows-launcher', SITES.taiwan, NEWS_SERVICES.taiwan),
  row(5019, '', '81-vel-sea-windows-launcher', SITES.international, NEWS_SERVICES.default),
  row(5025, 'ko-kr', '86-vel-kr-windows-launcher', SITES.korea, NEWS_SERVICES.korea),
  row(5032, 'ko-kr', '86-vel-kr-windows-launcher', SITES.korea, NEWS_SERVICES.korea),
  row(5034, 'en-uk', '95-vel-zm-windows-launcher', SITES.partner, PARTNER_FEED_URL),
  row(5039, 'en-uk', '95-vel-zm-windows-launcher', SITES.partner, PARTNER_FEED_URL),
  row(5045, 'zh-cn', '100-vel-cn-windows-', SITES.mainland, NEWS_SERVICES.mainland),
  row(5028, 'ja-jp', '91-vel-jp-windows-', SITES.japan, NEWS_SERVICES.japan),
  row(5050, 'ja-jp', '91-vel-jp-windows-', SITES.japan, NEWS_SERVICES.japan),
])

// Leading blanks are part of the stored names; the sidebar's icon classes ignore them.
const SOCIAL_NAMES = {
  5016: [' fb', 'ytb', ' discord', 'baha', 'twitter'],
  5025: ['Lounge', 'twitter', 'ytb', ' discord', 'tiktok', 'instagram', 'fb'],
  5032: ['Lounge', 'x', 'ytb', ' discord', 'tiktok', 'instagram', 'fb'],
  5034: ['x', 'tiktok', 'discord', 'fb', 'instagram', 'ytb', 'reddit'],
  5039: ['twitter', 'tiktok', ' discord', 'fb', 'instagram', 'ytb', 'reddit'],
  5028: ['home', 'x', ' discord', 'ytb'],
  5050: ['home', 'x', ' discord', 'ytb'],
}

// The "home" link points at the channel's own site; the others at its community pages.
function socialLink(channel, name) {
  const webUrl = name === 'home' ? CHANNELS[channel].offUrl : `${SOCIAL_BASE_URL}/${channel}/${name.trim()}`
  return { name, webUrl }
}

export const socialLinks = (channel) => SOCIAL_NAMES[channel]?.map((name) => socialLink(channel, name)) ?? null

const FIXED_LANGS = { 5016: 'zh_tw', 5025: 'ko_kr', 5032: 'ko_kr', 5034: 'en_us', 5039: 'en_us', 5045: 'zh_cn', 5028: 'ja_jp', 5050: 'ja_jp' }

// Chinese regions without a table of their own read the table of their script.
const SCRIPT_TABLES = { zh_hk: 'zh_tw', zh_mo: 'zh_tw', zh_sg: 'zh_cn' }

// The language key of a channel; channels without a fixed one follow the system language tag.
export function languageFor(channel, systemLang) {
  if (FIXED_LANGS[channel]) return FIXED_LANGS[channel]
  const tag = String(systemLang).toLowerCase().replace('-', '_')
  const key = SCRIPT_TABLES[tag] ?? tag
  return Object.prototype.hasOwnProperty.call(messages, key) ? key : DEFAULT_LANG
}

// Stores what the launcher's get_lang answer decides; anything but an object changes nothing.
export function applyChannel(answer) {
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) return
  setSessionStorage('channel', answer.channel)
  const channel = Number(answer.channel)
  const entry = CHANNELS[channel]
  if (!entry) return
  setSessionStorage('offurl', entry.offUrl)
  setSessionStorage('lang', languageFor(channel, answer.lang))
  const links = socialLinks(channel)
  if (links) setSessionStorage('channelUrl', JSON.stringify(links))
}

// The stored channel as a number, or `absent` when none is stored.
export function storedChannel(absent) {
  const text = getSessionStorage('channel')
  return text === null ? absent : Number(text)
}

const LOGO_LANGS = { 5016: 'zh_tw', 5025: 'ko_kr', 5032: 'ko_kr', 5045: 'zh_cn', 5028: 'ja_jp', 5050: 'ja_jp' }

export const logoKey = (channel) => LOGO_LANGS[channel] ?? 'en_us'

export const usesPartnerNews = (channel) => channel === 5034 || channel === 5039

// Base URL of the news service: relative to the page when no channel is known.
export function newsBaseUrl(channel) {
  if (channel === undefined || Number.isNaN(channel)) return ''
  return CHANNELS[channel]?.host ?? NEWS_SERVICES.default
}

const agreement = (base, id, section, title, extra = '') =>
  `${base}privacypolicy.html?agreement_id=${id}&section=${section}&title=${title}${extra}`

// The terms and privacy pages for the stored site; without one the Taiwan site's pages apply.
export function legalLinks(offurl) {
  const site = offurl ?? SITES.taiwan
  if (site === SITES.taiwan) {
    return { terms: agreement(site, 23, 2, 'TermsofService'), privacy: agreement(site, 23, 3, 'PrivacyPolicy') }
  }
  if (site === SITES.partner) {
    return { terms: `${PARTNER_PUBLISHER_URL}/Velmora/terms.php`, privacy: `${PARTNER_PUBLISHER_URL}/Velmora/privacy.php` }
  }
  if (site === SITES.mainland) {
    return {
      terms: `${USER_CENTRE_URL}/#/agreement?agreement_id=71&section=3`,
      privacy: `${USER_CENTRE_URL}/#/agreement?agreement_id=71&section=2`,
    }
  }
  if (site === SITES.japan) {
    const logo = '&logo=Tarnwick'
    return { terms: agreement(site, 59, 2, 'TermsofService', logo), privacy: agreement(site, 59, 3, 'PrivacyPolicy', logo) }
  }
  const intl = SITES.international
  return { terms: agreement(intl, 28, 2, 'TermsofService'), privacy: agreement(intl, 28, 3, 'PrivacyPolicy') }
}
