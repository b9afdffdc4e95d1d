// The installer's painted pictures as SVG text, by resource path under setup/installer/resources.
// They share the launcher's night ridge scene, emblem and turquoise accent. Paint them with
//   node tools/setup-art/installer/render-pictures.mjs
import { ACCENT, embers, emblem, emblemDefs, glow, random, ridge, stars, svg } from '../../../launcher/web/art/scene.mjs'

// The pages' background, 710 x 400: the wordmark in the sky, the valley dark below it where the
// white texts and the progress bar stand.
function background() {
  const [w, h] = [710, 400]
  const rand = random(23)
  const layers = [
    { base: 250, amplitude: 80, steps: 20, fill: '#16283a', opacity: 0.9 },
    { base: 290, amplitude: 70, steps: 15, fill: '#102030', opacity: 1 },
    { base: 330, amplitude: 50, steps: 12, fill: '#0b1622', opacity: 1 },
    { base: 370, amplitude: 40, steps: 9, fill: '#070e16', opacity: 1 },
  ]
  const ridges = layers.map(
    (l) => `<path d="${ridge(rand, { width: w, height: h, ...l })}" fill="${l.fill}" opacity="${l.opacity}"/>`,
  )
  return svg(
    w,
    h,
    `<defs>${glow}${emblemDefs('bg')}
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#060a12"/><stop offset="0.55" stop-color="#0f2130"/><stop offset="1" stop-color="#0b1a24"/></linearGradient>
<radialGradient id="aurora" cx="0.5" cy="0.32" r="0.55"><stop offset="0" stop-color="#27d7c9" stop-opacity="0.45"/><stop offset="0.5" stop-color="#1a8f9a" stop-opacity="0.14"/><stop offset="1" stop-color="#27d7c9" stop-opacity="0"/></radialGradient>
<radialGradient id="moon" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#f6fffd"/><stop offset="0.6" stop-color="#c9f7f2"/><stop offset="1" stop-color="#c9f7f2" stop-opacity="0"/></radialGradient>
<linearGradient id="word" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ffffff"/><stop offset="0.55" stop-color="#e4f6f3"/><stop offset="1" stop-color="#9fd8d2"/></linearGradient>
<linearGradient id="floor" x1="0" y1="0" x2="0" y2="1"><stop offset="0.55" stop-color="#03060b" stop-opacity="0"/><stop offset="1" stop-color="#03060b" stop-opacity="0.9"/></linearGradient>
<radialGradient id="corner" cx="1" cy="0" r="1"><stop offset="0" stop-color="#03060b" stop-opacity="0.95"/><stop offset="0.6" stop-color="#03060b" stop-opacity="0.5"/><stop offset="1" stop-color="#03060b" stop-opacity="0"/></radialGradient>
<filter id="soft"><feGaussianBlur stdDeviation="14"/></filter>
<filter id="shadow" x="-10%" y="-30%" width="120%" height="160%"><feDropShadow dx="0" dy="2" stdDeviation="3" flood-color="#000" flood-opacity="0.7"/></filter>
</defs>
<rect width="${w}" height="${h}" fill="url(#sky)"/>
${stars(rand, { width: w, height: h, count: 120, maxY: 230 })}
<rect width="${w}" height="${h}" fill="url(#aurora)"/>
<rect x="570" y="0" width="140" height="70" fill="url(#corner)"/>
<path d="M60,90 C200,40 420,70 640,30 L710,50 L710,110 C520,140 300,120 80,170 Z" fill="#27d7c9" opacity="0.1" filter="url(#soft)"/>
<circle cx="600" cy="72" r="26" fill="url(#moon)" opacity="0.85"/>
<circle cx="600" cy="72" r="70" fill="#27d7c9" opacity="0.07" filter="url(#soft)"/>
${ridges.slice(0, 2).join('')}
${ridges.slice(2).join('')}
${embers(rand, { width: w, top: 230, bottom: 390, count: 36 })}
<rect width="${w}" height="${h}" fill="url(#floor)"/>
<g filter="url(#shadow)">
  <g transform="translate(355 100) scale(1.25)">${emblem('bg')}</g>
  <text x="355" y="182" text-anchor="middle" font-family="DejaVu Serif, serif" font-weight="bold" font-size="38" letter-spacing="9" fill="url(#word)">VELMORA</text>
  <rect x="325" y="196" width="60" height="2" fill="${ACCENT}"/>
</g>`,
  )
}

// A large button face, 218 x 58, with cut corners: light, for the dark "Install Now" text.
function startButton(state) {
  const [w, h] = [218, 58]
  const top = { normal: '#e9fffc', hover: '#ffffff', pressed: '#bff3ee' }[state]
  const bottom = { normal: '#7ff0e6', hover: '#9ff7ef', pressed: '#4fd6cb' }[state]
  const shape = 'M12,1.5 H206 L216.5,12 V46 L206,56.5 H12 L1.5,46 V12 Z'
  return svg(
    w,
    h,
    `<defs>
<linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${top}"/><stop offset="1" stop-color="${bottom}"/></linearGradient>
<linearGradient id="shine" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff" stop-opacity="0.6"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>
</defs>
<path d="${shape}" fill="url(#face)" stroke="#0d6e67" stroke-width="2"/>
${state === 'pressed' ? '' : '<path d="M14,4 H204 L212,12 V24 H6 V12 Z" fill="url(#shine)"/>'}
<path d="M7,29 H1.5 M216.5,29 H211" stroke="#0d6e67" stroke-width="2"/>`,
  )
}

// The small "Change" face, 99 x 40, in the accent colour for its white text.
function selectPathButton(state) {
  const top = { normal: '#2fdccf', hover: '#52e8dc', pressed: '#17a99e' }[state]
  const bottom = { normal: '#17a99e', hover: '#23b9ad', pressed: '#0f867d' }[state]
  return svg(
    99,
    40,
    `<defs><linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${top}"/><stop offset="1" stop-color="${bottom}"/></linearGradient></defs>
<path d="M7,0.5 H98.5 V33 L92,39.5 H0.5 V7 Z" fill="url(#face)"/>`,
  )
}

// The prompt's faces, 190 x 48: the accent for "Confirm" (white text), grey for "Cancel".
function dialogButton(kind, state) {
  const faces = {
    ok: { normal: ['#2fdccf', '#17a99e'], hover: ['#52e8dc', '#23b9ad'], pressed: ['#17a99e', '#0f867d'] },
    cancel: { normal: ['#f4f6f7', '#e1e5e8'], hover: ['#ffffff', '#eaeef0'], pressed: ['#dde2e5', '#cfd5d9'] },
  }
  const [top, bottom] = faces[kind][state]
  const stroke = kind === 'ok' ? '#0f867d' : '#c4cbd0'
  return svg(
    190,
    48,
    `<defs><linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${top}"/><stop offset="1" stop-color="${bottom}"/></linearGradient></defs>
<path d="M9,1 H189 V39 L181,47 H1 V9 Z" fill="url(#face)" stroke="${stroke}" stroke-width="1.5"/>`,
  )
}

// The terms box, 22 x 22: an outlined square, ticked in the accent.
function checkBox(checked) {
  const tick = checked
    ? `<rect x="1.5" y="1.5" width="19" height="19" rx="3" fill="${ACCENT}"/><path d="M6 11.5l3.5 3.5L16.5 7.5" fill="none" stroke="#07121a" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>`
    : '<rect x="1.5" y="1.5" width="19" height="19" rx="3" fill="rgba(7,18,26,0.45)" stroke="#e9fbf9" stroke-width="1.6"/>'
  return svg(22, 22, tick)
}

// The "Custom Install" arrow, 20 x 22, left of the toggle's text.
function arrow(direction, state) {
  const colour = { normal: '#ffffff', hover: '#9ffcf3', pressed: ACCENT }[state]
  const d = direction === 'down' ? 'M4.5 8.5l5.5 5.5 5.5-5.5' : 'M4.5 14l5.5-5.5 5.5 5.5'
  return svg(
    20,
    22,
    `<circle cx="10" cy="11" r="9" fill="none" stroke="${colour}" stroke-width="1.4" opacity="0.8"/><path d="${d}" fill="none" stroke="${colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>`,
  )
}

// Title-bar glyphs, 34 x 34, white over the night sky, a soft disc behind while hovered.
function titleButton(glyph, state) {
  const disc = { normal: '', hover: 'rgba(255,255,255,0.16)', pressed: 'rgba(39,215,201,0.3)', disabled: '' }[state]
  const d = glyph === 'min' ? 'M11 17.5h12' : 'M11.5 11.5l11 11M22.5 11.5l-11 11'
  // A button that cannot be used keeps only a faint glyph.
  const opacity = state === 'disabled' ? 0.3 : 1
  return svg(
    34,
    34,
    `${disc ? `<circle cx="17" cy="17" r="14" fill="${disc}"/>` : ''}<path d="${d}" fill="none" stroke="#ffffff" stroke-opacity="${opacity}" stroke-width="2" stroke-linecap="round"/>`,
  )
}

// The finished page's tick, 20 x 20.
const finishedTick = () =>
  svg(
    20,
    20,
    `<circle cx="10" cy="10" r="9" fill="${ACCENT}"/><path d="M5.5 10.5l3 3 6-6.5" fill="none" stroke="#07121a" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>`,
  )

// The installer's icon, 256 x 256: the emblem on a dark rounded tile.
function icon() {
  const rand = random(5)
  return svg(
    256,
    256,
    `<defs>${glow}${emblemDefs('ico')}
<linearGradient id="tile" x1="0" y1="0" x2="0.4" y2="1"><stop offset="0" stop-color="#0b1520"/><stop offset="0.6" stop-color="#0f2a33"/><stop offset="1" stop-color="#07121a"/></linearGradient>
<radialGradient id="halo" cx="0.5" cy="0.45" r="0.5"><stop offset="0" stop-color="#27d7c9" stop-opacity="0.55"/><stop offset="1" stop-color="#27d7c9" stop-opacity="0"/></radialGradient>
<clipPath id="round"><rect x="8" y="8" width="240" height="240" rx="48"/></clipPath>
</defs>
<rect x="8" y="8" width="240" height="240" rx="48" fill="url(#tile)" stroke="${ACCENT}" stroke-width="4"/>
<rect x="8" y="8" width="240" height="240" rx="48" fill="url(#halo)"/>
<g clip-path="url(#round)">${stars(rand, { width: 256, height: 256, count: 18, maxY: 100 })}</g>
<g transform="translate(128 122) scale(2.9)">${emblem('ico')}</g>
<path d="M56,214 L104,196 L128,204 L160,190 L200,214 Z" fill="${ACCENT}" opacity="0.5"/>`,
  )
}

const STATES = ['normal', 'hover', 'pressed']
const each = (make) => (prefix) => Object.fromEntries(STATES.map((s) => [`${prefix}_${s}.png`, make(s)]))

export const PICTURES = {
  'bg/install_bg.png': background(),
  ...each(startButton)('bg/btn_start'),
  'bg/uncheck.png': checkBox(false),
  'bg/checked.png': checkBox(true),
  ...each((s) => arrow('down', s))('bg/arrow_down'),
  ...each((s) => arrow('up', s))('bg/arrow_up'),
  'bg/arrow_down.png': arrow('down', 'normal'),
  ...each(selectPathButton)('bg/btn_select_path'),
  'bg/install_finished_checked.png': finishedTick(),
  ...each((s) => titleButton('min', s))('bg/btn_min'),
  ...each((s) => titleButton('cls', s))('bg/btn_cls'),
  'bg/btn_cls_disabled.png': titleButton('cls', 'disabled'),
  ...each((s) => dialogButton('ok', s))('bg/btn_ok'),
  ...each((s) => dialogButton('cancel', s))('bg/btn_cancel'),
  'ico/vel_installer.ico': icon(),
}
