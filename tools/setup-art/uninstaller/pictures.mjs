// The uninstaller's pictures as SVG text, by resource file name, in the launcher's night look:
// the three page pictures (710 x 291), the button faces and the title-bar buttons.
import { ACCENT, embers, emblem, emblemDefs, glow, random, ridge, stars, svg } from '../../../launcher/web/art/scene.mjs'

const [W, H] = [710, 291]

const sceneDefs = `
${glow}
<filter id="soft"><feGaussianBlur stdDeviation="16"/></filter>
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#060a12"/><stop offset="0.6" stop-color="#0f2130"/><stop offset="1" stop-color="#0b1a24"/></linearGradient>
<radialGradient id="moon" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#f6fffd"/><stop offset="0.6" stop-color="#c9f7f2"/><stop offset="1" stop-color="#c9f7f2" stop-opacity="0"/></radialGradient>
<linearGradient id="textShade" x1="0" y1="0" x2="1" y2="0"><stop offset="0.4" stop-color="#03060b" stop-opacity="0"/><stop offset="0.62" stop-color="#03060b" stop-opacity="0.55"/><stop offset="1" stop-color="#03060b" stop-opacity="0.8"/></linearGradient>
<linearGradient id="floor" x1="0" y1="0" x2="0" y2="1"><stop offset="0.7" stop-color="#03060b" stop-opacity="0"/><stop offset="1" stop-color="#03060b" stop-opacity="0.7"/></linearGradient>`

// Sky, stars, an aurora over the picture's left part, the moon and two ridges; `front` lies
// between the far ridges and the near ones.
function scene({ seed, aurora, moon, front = '', defs = '' }) {
  const rand = random(seed)
  const far = ridge(rand, { width: W, height: H, base: 215, amplitude: 70, steps: 16 })
  const near = ridge(rand, { width: W, height: H, base: 268, amplitude: 40, steps: 11 })
  return svg(
    W,
    H,
    `<defs>${sceneDefs}${defs}
<radialGradient id="aurora" cx="${aurora.x}" cy="${aurora.y}" r="0.6"><stop offset="0" stop-color="${ACCENT}" stop-opacity="${aurora.strength}"/><stop offset="0.5" stop-color="#1a8f9a" stop-opacity="0.14"/><stop offset="1" stop-color="${ACCENT}" stop-opacity="0"/></radialGradient>
</defs>
<rect width="${W}" height="${H}" fill="url(#sky)"/>
${stars(rand, { width: W, height: H, count: 110, maxY: 190 })}
<rect width="${W}" height="${H}" fill="url(#aurora)"/>
<circle cx="${moon.x}" cy="${moon.y}" r="${moon.r}" fill="url(#moon)" opacity="0.92"/>
<circle cx="${moon.x}" cy="${moon.y}" r="${moon.r * 2.4}" fill="${ACCENT}" opacity="0.08" filter="url(#soft)"/>
<path d="${far}" fill="#13263a"/>
${front}
<path d="${near}" fill="#08121c"/>
${embers(rand, { width: W, top: 190, bottom: 285, count: 30 })}
<rect width="${W}" height="${H}" fill="url(#textShade)"/>
<rect width="${W}" height="${H}" fill="url(#floor)"/>`,
  )
}

// The emblem over the word mark, centred on (x, y).
const crest = (id, x, y, scale) => `
<g transform="translate(${x} ${y}) scale(${scale})">${emblem(id)}</g>
<text x="${x}" y="${y + 72}" text-anchor="middle" font-family="DejaVu Serif, serif" font-size="22" letter-spacing="7" fill="#e9fbf9">VELMORA</text>
<rect x="${x - 34}" y="${y + 84}" width="68" height="2" fill="${ACCENT}"/>`

function startPicture() {
  const towers = `
<g fill="#0c1926">
  <path d="M258,250 L264,120 L272,86 L280,120 L286,250 Z"/>
  <path d="M228,250 L234,170 L242,150 L250,170 L255,250 Z M291,250 L296,164 L304,142 L312,164 L318,250 Z"/>
</g>
<path d="M272,86 L275,120 L272,110 Z" fill="${ACCENT}" opacity="0.8"/>
<circle cx="272" cy="132" r="2.4" fill="#9ffcf3" filter="url(#glow)"/>`
  return scene({
    seed: 21,
    aurora: { x: 0.22, y: 0.35, strength: 0.5 },
    moon: { x: 318, y: 58, r: 24 },
    defs: emblemDefs('start'),
    front: `${towers}${crest('start', 130, 112, 1.35)}`,
  })
}

// The emblem giving itself up to the sky: its pieces drift apart and rise as sparks.
function progressingPicture() {
  const rand = random(5)
  let sparks = ''
  for (let i = 0; i < 36; i += 1) {
    const t = rand()
    const x = 130 + (rand() - 0.5) * 120 * t + 40 * t
    const y = 110 - 95 * t
    sparks += `<circle cx="${x.toFixed(1)}" cy="${y.toFixed(1)}" r="${(2.4 - 1.8 * t).toFixed(2)}" fill="#9ffcf3" opacity="${(0.9 - 0.7 * t).toFixed(2)}" filter="url(#glow)"/>`
  }
  const rings = [0, 1, 2]
    .map((i) => `<circle cx="130" cy="112" r="${52 + i * 18}" fill="none" stroke="${ACCENT}" stroke-width="1" stroke-dasharray="${10 + i * 6} ${14 + i * 4}" opacity="${0.4 - i * 0.11}"/>`)
    .join('')
  return scene({
    seed: 34,
    aurora: { x: 0.2, y: 0.42, strength: 0.62 },
    moon: { x: 300, y: 52, r: 18 },
    defs: emblemDefs('progress'),
    front: `${rings}<g opacity="0.85">${crest('progress', 130, 112, 1.35)}</g>${sparks}`,
  })
}

// A city's skyline with lit windows and a cat on the near ridge, watching the moon.
function overPicture() {
  const rand = random(9)
  let city = ''
  let windows = ''
  for (let x = 140; x < 330; ) {
    const width = 16 + Math.floor(rand() * 18)
    const height = 40 + Math.floor(rand() * 70)
    city += `<rect x="${x}" y="${236 - height}" width="${width}" height="${height + 30}"/>`
    for (let wy = 242 - height; wy < 226; wy += 9) {
      for (let wx = x + 4; wx < x + width - 4; wx += 6) {
        if (rand() < 0.22) windows += `<rect x="${wx}" y="${wy}" width="2.4" height="3.2"/>`
      }
    }
    x += width + 3 + Math.floor(rand() * 6)
  }
  const cat = `
<g fill="#050b12" transform="translate(80 200)">
  <ellipse cx="0" cy="22" rx="15" ry="20"/>
  <circle cx="2" cy="-4" r="10.5"/>
  <path d="M-7,-9 L-6,-22 L1,-13 Z M4,-13 L11,-21 L11,-8 Z"/>
  <path d="M12,36 C32,36 34,18 26,8" fill="none" stroke="#050b12" stroke-width="5" stroke-linecap="round"/>
</g>`
  return scene({
    seed: 48,
    aurora: { x: 0.3, y: 0.3, strength: 0.45 },
    moon: { x: 250, y: 66, r: 30 },
    front: `<g fill="#0b1724">${city}</g><g fill="#f4e7c1" opacity="0.75">${windows}</g>${cat}`,
  })
}

// A button face: an octagonal plate like the launcher's start button.
function plate(w, h, { top, middle, bottom, edge, shine }) {
  const c = 10
  const shape = `M${c},1 H${w - c} L${w - 1},${c} V${h - c} L${w - c},${h - 1} H${c} L1,${h - c} V${c} Z`
  return svg(
    w,
    h,
    `<defs>
<linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${top}"/><stop offset="0.5" stop-color="${middle}"/><stop offset="1" stop-color="${bottom}"/></linearGradient>
<linearGradient id="shine" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff" stop-opacity="${shine}"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>
</defs>
<path d="${shape}" fill="url(#face)" stroke="${edge}" stroke-width="1.5"/>
<path d="M${c + 2},4 H${w - c - 2} L${w - 6},${c} V${h / 2} H6 V${c} Z" fill="url(#shine)"/>`,
  )
}

const okFaces = {
  normal: { top: '#3fd3c6', middle: '#1aa397', bottom: '#0f7d74', edge: '#0b5d57', shine: 0.35 },
  hover: { top: '#6be6db', middle: '#23b8ab', bottom: '#13938a', edge: '#0d6e67', shine: 0.45 },
  pressed: { top: '#128a80', middle: '#0f7a71', bottom: '#0c655e', edge: '#094a45', shine: 0.12 },
}
const cancelFaces = {
  normal: { top: '#ffffff', middle: '#f1f4f5', bottom: '#e2e8ea', edge: '#c3cdd1', shine: 0.6 },
  hover: { top: '#ffffff', middle: '#e9f8f7', bottom: '#d5eeec', edge: '#27d7c9', shine: 0.6 },
  pressed: { top: '#dfe5e7', middle: '#d5dcdf', bottom: '#cbd3d6', edge: '#aab6bb', shine: 0.2 },
}

// Title-bar buttons: a white glyph in the middle 30 x 30 of a 34 x 34 picture, on a round
// backdrop when hovered or pressed, faint when the button cannot be used.
function titleButton(glyph, state) {
  const backdrop = { normal: '', hover: '<circle cx="17" cy="17" r="13" fill="#ffffff" opacity="0.16"/>', pressed: `<circle cx="17" cy="17" r="13" fill="${ACCENT}" opacity="0.45"/>`, disabled: '' }
  const colour = state === 'pressed' ? '#e9fffd' : '#ffffff'
  const opacity = state === 'disabled' ? 0.3 : 1
  return svg(34, 34, `${backdrop[state]}<path d="${glyph}" fill="none" stroke="${colour}" stroke-opacity="${opacity}" stroke-width="1.8" stroke-linecap="round"/>`)
}
const MIN = 'M11.5 17.5h11'
const CLOSE = 'M12 12l10 10M22 12L12 22'

const states = ['normal', 'hover', 'pressed']
export const PICTURES = {
  'uninstall_start.png': startPicture(),
  'uninstall_progressing.png': progressingPicture(),
  'uninstall_over.png': overPicture(),
  ...Object.fromEntries(states.map((s) => [`btn_ok_${s}.png`, plate(190, 48, okFaces[s])])),
  ...Object.fromEntries(states.map((s) => [`btn_cancel_${s}.png`, plate(192, 50, cancelFaces[s])])),
  ...Object.fromEntries(states.map((s) => [`btn_min_${s}.png`, titleButton(MIN, s)])),
  ...Object.fromEntries(states.map((s) => [`btn_cls_${s}.png`, titleButton(CLOSE, s)])),
  'btn_cls_disabled.png': titleButton(CLOSE, 'disabled'),
}
