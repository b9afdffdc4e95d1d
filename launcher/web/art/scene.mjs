// Shared pieces of the launcher's painted art: the night ridge scene and the emblem.

export const ACCENT = '#27d7c9'

// A soft glow around small bright shapes, used as filter="url(#glow)".
export const glow = `<filter id="glow" x="-200%" y="-200%" width="500%" height="500%"><feGaussianBlur stdDeviation="1.6"/></filter>`

// A picture of w x h pixels around `body`.
export const svg = (w, h, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${body}</svg>`

// A seeded random source, so every run paints the same picture.
export function random(seed) {
  let state = seed >>> 0
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0
    return state / 2 ** 32
  }
}

// A mountain ridge across `width`: a closed path from the bottom edge.
export function ridge(rand, { width, height, base, amplitude, steps }) {
  const points = []
  for (let i = 0; i <= steps; i += 1) {
    const x = (width * i) / steps
    const wave = Math.sin(i * 0.9) * 0.35 + Math.sin(i * 0.37 + 1.3) * 0.45
    const y = base - amplitude * (0.5 + wave * 0.6 + (rand() - 0.5) * 0.5)
    points.push(`${x.toFixed(1)},${y.toFixed(1)}`)
  }
  return `M0,${height} L${points.join(' L')} L${width},${height} Z`
}

export function stars(rand, { width, height, count, maxY }) {
  let out = ''
  for (let i = 0; i < count; i += 1) {
    const r = rand() < 0.92 ? 0.6 + rand() * 0.6 : 1.3 + rand() * 0.7
    out += `<circle cx="${(rand() * width).toFixed(1)}" cy="${(rand() * maxY).toFixed(1)}" r="${r.toFixed(2)}" fill="#fff" opacity="${(0.25 + rand() * 0.6).toFixed(2)}"/>`
  }
  return out
}

// Embers drifting up from the valley, in the accent colour.
export function embers(rand, { width, top, bottom, count }) {
  let out = ''
  for (let i = 0; i < count; i += 1) {
    const y = top + rand() * (bottom - top)
    out += `<circle cx="${(rand() * width).toFixed(1)}" cy="${y.toFixed(1)}" r="${(0.8 + rand() * 1.8).toFixed(2)}" fill="#7ff7ec" opacity="${(0.25 + rand() * 0.55).toFixed(2)}" filter="url(#glow)"/>`
  }
  return out
}

// The emblem: a faceted crystal inside a broken ring, centred on (0, 0), about 60 units high.
export const emblem = (id) => `
<g>
  <circle r="27" fill="none" stroke="url(#${id}-ring)" stroke-width="2.4" stroke-dasharray="120 14 22 14"/>
  <path d="M0,-30 L15,-4 L0,30 L-15,-4 Z" fill="url(#${id}-gem)"/>
  <path d="M0,-30 L15,-4 L0,4 Z" fill="#ffffff" opacity="0.35"/>
  <path d="M0,4 L15,-4 L0,30 Z" fill="#0b3f3b" opacity="0.35"/>
  <path d="M-24,2 L-34,0 L-24,-2 Z M24,2 L34,0 L24,-2 Z" fill="#27d7c9"/>
</g>`

export const emblemDefs = (id) => `
<linearGradient id="${id}-gem" x1="0" y1="-30" x2="0" y2="30" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#b9fff8"/><stop offset="0.5" stop-color="#27d7c9"/><stop offset="1" stop-color="#0e7f77"/>
</linearGradient>
<linearGradient id="${id}-ring" x1="-27" y1="-27" x2="27" y2="27" gradientUnits="userSpaceOnUse">
  <stop offset="0" stop-color="#f4e7c1"/><stop offset="0.5" stop-color="#c9a45c"/><stop offset="1" stop-color="#f4e7c1"/>
</linearGradient>`
