// Outside pages open in the system browser through the shell; only web links are offered.
import { openLink } from './shell.js'

export const isWebLink = (url) => typeof url === 'string' && /^https?:\/\/\w/i.test(url)

// The href of a link element: outside web links only.
export const hrefOf = (url) => (isWebLink(url) ? url : undefined)

export function openOutside(url) {
  if (isWebLink(url)) openLink(url).catch(() => {})
}
