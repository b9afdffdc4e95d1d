// The painted pictures of the front end as SVG text, by output file name and size.
import { embers, emblem, emblemDefs, glow, random, ridge, stars } from './scene.mjs'


function background() {
  const [w, h] = [1070, 640]
  const rand = random(7)
  const layers = [
    { base: 360, amplitude: 120, steps: 26, fill: '#16283a', opacity: 0.9 },
    { base: 430, amplitude: 110, steps: 18, fill: '#102030', opacity: 1 },
    { base: 500, amplitude: 90, steps: 14, fill: '#0b1622', opacity: 1 },
    { base: 575, amplitude: 70, steps: 10, fill: '#070e16', opacity: 1 },
  ]
  const ridges = layers.map(
    (l) => `<path d="${ridge(rand, { width: w, height: h, ...l })}" fill="${l.fill}" opacity="${l.opacity}"/>`,
  )
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
<defs>${glow}
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#060a12"/><stop offset="0.55" stop-color="#0f2130"/><stop offset="1" stop-color="#0b1a24"/></linearGradient>
<radialGradient id="aurora" cx="0.68" cy="0.42" r="0.55"><stop offset="0" stop-color="#27d7c9" stop-opacity="0.55"/><stop offset="0.45" stop-color="#1a8f9a" stop-opacity="0.18"/><stop offset="1" stop-color="#27d7c9" stop-opacity="0"/></radialGradient>
<radialGradient id="moon" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#f6fffd"/><stop offset="0.6" stop-color="#c9f7f2"/><stop offset="1" stop-color="#c9f7f2" stop-opacity="0"/></radialGradient>
<linearGradient id="shade" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#03060b" stop-opacity="0.75"/><stop offset="0.45" stop-color="#03060b" stop-opacity="0.05"/><stop offset="1" stop-color="#03060b" stop-opacity="0"/></linearGradient>
<linearGradient id="floor" x1="0" y1="0" x2="0" y2="1"><stop offset="0.6" stop-color="#03060b" stop-opacity="0"/><stop offset="1" stop-color="#03060b" stop-opacity="0.85"/></linearGradient>
<linearGradient id="beam" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#7ff7ec" stop-opacity="0"/><stop offset="0.7" stop-color="#7ff7ec" stop-opacity="0.28"/><stop offset="1" stop-color="#7ff7ec" stop-opacity="0"/></linearGradient>
<filter id="soft"><feGaussianBlur stdDeviation="18"/></filter>
</defs>
<rect width="${w}" height="${h}" fill="url(#sky)"/>
${stars(rand, { width: w, height: h, count: 170, maxY: 330 })}
<rect width="${w}" height="${h}" fill="url(#aurora)"/>
<path d="M520,120 C640,60 820,90 1000,40 L1070,60 L1070,140 C900,170 760,150 560,210 Z" fill="#27d7c9" opacity="0.12" filter="url(#soft)"/>
<circle cx="860" cy="150" r="46" fill="url(#moon)" opacity="0.9"/>
<circle cx="860" cy="150" r="110" fill="#27d7c9" opacity="0.08" filter="url(#soft)"/>
${ridges.slice(0, 2).join('')}
<g>
  <rect x="778" y="170" width="4" height="260" fill="url(#beam)"/>
  <path d="M760,430 L768,250 L780,200 L792,250 L800,430 Z" fill="#0c1926"/>
  <path d="M780,200 L784,250 L780,236 Z" fill="#27d7c9" opacity="0.8"/>
  <path d="M720,440 L730,330 L742,300 L754,330 L760,440 Z M800,440 L806,320 L816,292 L826,320 L834,440 Z" fill="#0a1520"/>
  <circle cx="780" cy="262" r="3" fill="#9ffcf3" filter="url(#glow)"/>
  <circle cx="742" cy="340" r="2" fill="#9ffcf3" filter="url(#glow)"/>
  <circle cx="816" cy="332" r="2" fill="#9ffcf3" filter="url(#glow)"/>
</g>
${ridges.slice(2).join('')}
${embers(rand, { width: w, top: 330, bottom: 600, count: 60 })}
<rect width="${w}" height="${h}" fill="url(#shade)"/>
<rect width="${w}" height="${h}" fill="url(#floor)"/>
</svg>`
}

function sidePicture() {
  const [w, h] = [200, 380]
  const rand = random(11)
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
<defs>${glow}${emblemDefs('side')}
<linearGradient id="bg" x1="0" y1="0" x2="0.4" y2="1"><stop offset="0" stop-color="#0b1520"/><stop offset="0.6" stop-color="#0f2a33"/><stop offset="1" stop-color="#07121a"/></linearGradient>
<radialGradient id="halo" cx="0.5" cy="0.36" r="0.5"><stop offset="0" stop-color="#27d7c9" stop-opacity="0.5"/><stop offset="1" stop-color="#27d7c9" stop-opacity="0"/></radialGradient>
</defs>
<rect width="${w}" height="${h}" fill="url(#bg)"/>
${stars(rand, { width: w, height: h, count: 40, maxY: 220 })}
<rect width="${w}" height="${h}" fill="url(#halo)"/>
<path d="${ridge(rand, { width: w, height: h, base: 300, amplitude: 60, steps: 8 })}" fill="#0d1e2a"/>
<path d="${ridge(rand, { width: w, height: h, base: 345, amplitude: 40, steps: 6 })}" fill="#060d14"/>
<g transform="translate(100 138) scale(1.5)">${emblem('side')}</g>
<text x="100" y="232" text-anchor="middle" font-family="DejaVu Serif, serif" font-size="19" letter-spacing="5" fill="#e9fbf9">VELMORA</text>
<rect x="70" y="242" width="60" height="2" fill="#27d7c9"/>
${embers(rand, { width: w, top: 260, bottom: 370, count: 16 })}
</svg>`
}

function startButton() {
  const [w, h] = [226, 67]
  const shape = 'M14,2 H212 L224,14 V53 L212,65 H14 L2,53 V14 Z'
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
<defs>
<linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#8ffcf2"/><stop offset="0.5" stop-color="#2fdccf"/><stop offset="1" stop-color="#17a99e"/></linearGradient>
<linearGradient id="edge" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#e8fffc"/><stop offset="1" stop-color="#0d6e67"/></linearGradient>
<linearGradient id="shine" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff" stop-opacity="0.55"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>
</defs>
<path d="${shape}" fill="url(#face)" stroke="url(#edge)" stroke-width="2"/>
<path d="M16,5 H210 L219,14 V28 H7 V14 Z" fill="url(#shine)"/>
<path d="M8,33.5 H2 M224,33.5 H218" stroke="#0d6e67" stroke-width="2"/>
<path d="M18,60 H208" stroke="#0b5d57" stroke-width="1" opacity="0.6"/>
</svg>`
}

const SUBTITLES = { en_us: 'ONLINE', zh_cn: '维尔莫拉', zh_tw: '維爾莫拉', ko_kr: '벨모라', ja_jp: 'ヴェルモーラ' }
const SUBTITLE_FONTS = { zh_cn: 'Noto Sans CJK SC', zh_tw: 'Noto Sans CJK TC', ko_kr: 'Noto Sans CJK KR', ja_jp: 'Noto Sans CJK JP' }

function logo(key) {
  const [w, h] = [233, 85]
  const latin = key === 'en_us'
  const font = SUBTITLE_FONTS[key] ?? 'DejaVu Sans'
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
<defs>${emblemDefs('logo')}
<linearGradient id="word" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ffffff"/><stop offset="0.55" stop-color="#e4f6f3"/><stop offset="1" stop-color="#9fd8d2"/></linearGradient>
<filter id="shadow" x="-10%" y="-30%" width="120%" height="160%"><feDropShadow dx="0" dy="2" stdDeviation="2" flood-color="#000" flood-opacity="0.7"/></filter>
</defs>
<g filter="url(#shadow)">
  <g transform="translate(34 42) scale(0.95)">${emblem('logo')}</g>
  <text x="74" y="46" font-family="DejaVu Serif, serif" font-weight="bold" font-size="25" letter-spacing="1" fill="url(#word)">VELMORA</text>
  <rect x="75" y="55" width="${latin ? 26 : 20}" height="1.5" fill="#27d7c9"/>
  <text x="${latin ? 108 : 101}" y="${latin ? 60 : 61}" font-family="${font}, sans-serif" font-size="${latin ? 11 : 13}" font-weight="${latin ? 'bold' : 'normal'}" letter-spacing="${latin ? 6 : 3}" fill="#bff7f1">${SUBTITLES[key]}</text>
</g>
</svg>`
}

export const PICTURES = {
  'launcher_bg.png': background(),
  'left_bg.png': sidePicture(),
  'start_button.png': startButton(),
  ...Object.fromEntries(Object.keys(SUBTITLES).map((key) => [`logo/${key}_logo.png`, logo(key)])),
}
