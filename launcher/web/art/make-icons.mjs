// Writes the launcher's vector icons into src/assets: social links (normal and hover),
// title-bar buttons, dialog icons and the rating badges. Run: node art/make-icons.mjs
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const assets = join(dirname(fileURLToPath(import.meta.url)), '../src/assets')
const ACCENT = '#27d7c9'

function write(path, svg) {
  const file = join(assets, path)
  mkdirSync(dirname(file), { recursive: true })
  writeFileSync(file, `${svg.trim()}\n`)
}

const svg = (size, body, view = size) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${view} ${view}">${body}</svg>`

// Social glyphs drawn on a 24-unit grid, centred in a 34 px round button.
const GLYPHS = {
  home: '<path d="M4 11.5 12 5l8 6.5V20h-5.5v-5h-5v5H4z" fill="C"/>',
  fb: '<path d="M13.5 20v-6.5h2.3l.4-2.7h-2.7V9.2c0-.8.3-1.3 1.4-1.3h1.4V5.5c-.3 0-1.1-.1-2.1-.1-2.1 0-3.5 1.3-3.5 3.6v1.8H8.4v2.7h2.3V20z" fill="C"/>',
  twitter: '<path d="M20 7.2c-.6.3-1.2.4-1.9.5.7-.4 1.2-1 1.4-1.8-.6.4-1.3.6-2 .8a3.2 3.2 0 0 0-5.5 2.9A9.1 9.1 0 0 1 5.4 6.2a3.2 3.2 0 0 0 1 4.3c-.5 0-1-.2-1.5-.4 0 1.6 1.1 2.9 2.6 3.2-.5.1-1 .2-1.5.1.4 1.3 1.6 2.2 3 2.2A6.5 6.5 0 0 1 4 17c1.4.9 3.1 1.4 4.9 1.4 5.9 0 9.1-4.9 9.1-9.1v-.4c.8-.5 1.4-1.1 2-1.7z" fill="C"/>',
  x: '<path d="M6 5.5h3.4l3.2 4.4 3.8-4.4h1.9l-4.8 5.6 5.5 7.4h-3.4l-3.5-4.7-4.1 4.7H6.1l5.1-5.9z" fill="C"/>',
  ytb: '<rect x="4" y="7" width="16" height="11" rx="3.2" fill="C"/><path d="m10.5 9.8 4.3 2.7-4.3 2.7z" fill="#0d1117"/>',
  discord: '<path d="M7.5 7.4A13 13 0 0 1 10.6 6.5l.4.8a11 11 0 0 1 2 0l.4-.8c1.1.2 2.1.5 3.1.9 1.9 2.8 2.5 5.6 2.2 8.3a12 12 0 0 1-3.7 1.9l-.8-1.3c.5-.2.9-.4 1.3-.7l-.3-.2a8.6 8.6 0 0 1-7.4 0l-.3.2c.4.3.8.5 1.3.7l-.8 1.3a12 12 0 0 1-3.7-1.9c-.3-3.1.4-5.8 2.2-8.3zm2.4 6.5c.7 0 1.3-.7 1.3-1.5s-.6-1.5-1.3-1.5-1.3.7-1.3 1.5.6 1.5 1.3 1.5zm4.2 0c.7 0 1.3-.7 1.3-1.5s-.6-1.5-1.3-1.5-1.3.7-1.3 1.5.6 1.5 1.3 1.5z" fill="C"/>',
  baha: '<path d="M8 5.5h5.2c2.3 0 3.7 1.1 3.7 3 0 1.2-.7 2.1-1.7 2.5 1.4.3 2.3 1.4 2.3 2.9 0 2.2-1.6 3.6-4.2 3.6H8zm2.5 2.1v2.8h2.3c1 0 1.6-.5 1.6-1.4s-.6-1.4-1.6-1.4zm0 4.8v3.1h2.7c1.1 0 1.8-.6 1.8-1.6s-.7-1.5-1.8-1.5z" fill="C"/>',
  tiktok: '<path d="M13.2 4.5h2.6c.2 1.9 1.5 3.2 3.4 3.4v2.6c-1.3 0-2.4-.4-3.4-1v5.3a4.6 4.6 0 1 1-4.6-4.6h.5v2.7h-.5a1.9 1.9 0 1 0 2 1.9z" fill="C"/>',
  reddit: '<circle cx="12" cy="13.5" r="6" fill="C"/><circle cx="17.6" cy="6.4" r="1.4" fill="C"/><path d="M12 7.6 13 4.8l4.4 1.2" stroke="C" stroke-width="1.1" fill="none"/><circle cx="9.7" cy="12.8" r="1.1" fill="#0d1117"/><circle cx="14.3" cy="12.8" r="1.1" fill="#0d1117"/><path d="M9.6 15.4c1.4 1 3.4 1 4.8 0" stroke="#0d1117" stroke-width="1" fill="none" stroke-linecap="round"/>',
  instagram: '<rect x="5" y="5" width="14" height="14" rx="4.2" fill="none" stroke="C" stroke-width="1.9"/><circle cx="12" cy="12" r="3.3" fill="none" stroke="C" stroke-width="1.9"/><circle cx="16.2" cy="7.8" r="1.1" fill="C"/>',
  Lounge: '<path d="M5 6.5h14a1.5 1.5 0 0 1 1.5 1.5v7.5A1.5 1.5 0 0 1 19 17h-7.3L8 20v-3H5a1.5 1.5 0 0 1-1.5-1.5V8A1.5 1.5 0 0 1 5 6.5z" fill="C"/><circle cx="8.5" cy="11.8" r="1.1" fill="#0d1117"/><circle cx="12" cy="11.8" r="1.1" fill="#0d1117"/><circle cx="15.5" cy="11.8" r="1.1" fill="#0d1117"/>',
}

function socialIcon(glyph, colour, ring, fill) {
  const inner = glyph.replaceAll('"C"', `"${colour}"`)
  return svg(34, `<circle cx="17" cy="17" r="16" fill="${fill}" stroke="${ring}" stroke-width="1.2"/><g transform="translate(5 5)">${inner}</g>`)
}

for (const [name, glyph] of Object.entries(GLYPHS)) {
  write(`social/${name}.svg`, socialIcon(glyph, '#e9eef2', 'rgba(255,255,255,0.22)', 'rgba(13,17,23,0.55)'))
  write(`social/${name}_hover.svg`, socialIcon(glyph, ACCENT, ACCENT, 'rgba(39,215,201,0.14)'))
}

const stroke = (d, colour = '#fff', width = 1.8) =>
  `<path d="${d}" fill="none" stroke="${colour}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"/>`

write('icons/menu.svg', svg(18, stroke('M3 5h12M3 9h12M3 13h12')))
write('icons/minimize.svg', svg(18, stroke('M4 9.5h10')))
write('icons/close.svg', svg(18, stroke('M4.5 4.5l9 9M13.5 4.5l-9 9')))
write(
  'icons/settings.svg',
  svg(
    18,
    `<path d="M7.6 1.8h2.8l.4 2a5.6 5.6 0 0 1 1.4.8l1.9-.7 1.4 2.4-1.5 1.3a5.7 5.7 0 0 1 0 1.6l1.5 1.3-1.4 2.4-1.9-.7a5.6 5.6 0 0 1-1.4.8l-.4 2H7.6l-.4-2a5.6 5.6 0 0 1-1.4-.8l-1.9.7-1.4-2.4L4 9.2a5.7 5.7 0 0 1 0-1.6L2.5 6.3l1.4-2.4 1.9.7a5.6 5.6 0 0 1 1.4-.8z" fill="none" stroke="#fff" stroke-width="1.5" stroke-linejoin="round"/><circle cx="9" cy="8.4" r="2.3" fill="none" stroke="#fff" stroke-width="1.5"/>`,
  ),
)
write('icons/dialog_close.svg', svg(24, stroke('M6 6l12 12M18 6L6 18', '#313131', 2)))
write(
  'icons/folder.svg',
  svg(16, `<path d="M1.5 3.5h4.6l1.5 1.6h6.9v7.9H1.5z" fill="none" stroke="${ACCENT}" stroke-width="1.4" stroke-linejoin="round"/><path d="M1.5 6.5h13" stroke="${ACCENT}" stroke-width="1.2"/>`),
)

// Rating badges: an age mark and two content marks, 35 x 41 px.
function badge(colour, mark, label) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="35" height="41" viewBox="0 0 35 41">
<rect x="0.75" y="0.75" width="33.5" height="39.5" rx="4" fill="#fff" stroke="${colour}" stroke-width="1.5"/>
<rect x="3" y="3" width="29" height="25" rx="2.5" fill="${colour}"/>${mark}
<text x="17.5" y="37" text-anchor="middle" font-family="Noto Sans CJK KR, sans-serif" font-size="7.5" font-weight="700" fill="#1d1d1d">${label}</text>
</svg>`
}
const number = (text) =>
  `<text x="17.5" y="22.5" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-size="17" font-weight="700" fill="#fff">${text}</text>`
write('badges/1_age.svg', badge('#e08a00', number('15'), '15세'))
write(
  'badges/2_violence.svg',
  badge('#c0392b', `<path d="M10 22 22.5 9.5l2 2L12 24zM21 8l5 5 1.5-1.5-5-5zM9 19.5l5.5 5.5" fill="#fff" stroke="#fff" stroke-width="1.2" stroke-linejoin="round"/>`, '폭력성'),
)
write(
  'badges/3_fear.svg',
  badge('#5b3f99', `<path d="M17.5 7c-4.4 0-7 3-7 7v9l2.4-1.6 2.3 1.6 2.3-1.6 2.3 1.6 2.3-1.6 2.4 1.6v-9c0-4-2.6-7-7-7z" fill="#fff"/><circle cx="15" cy="14" r="1.4" fill="#5b3f99"/><circle cx="20" cy="14" r="1.4" fill="#5b3f99"/>`, '공포'),
)
