// What the screenshot suites of both setup programs share: photographs of a window as the
// desktop shows it (under a compositor its translucent margin shows the shadow over the
// desktop), and the checks that a photograph must pass.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { captureScreen, findPixels, movePointer, pngOf } from '../../../tools/e2e/desktop.js'

// The window's rectangle of the screen of `x` (an X server with a compositor), written as
// `<dir>/<name>.png`, with the pointer out of the way; gives the same pixels in window
// coordinates for the checks.
export async function photograph(x, window, dir, name) {
  await movePointer(x.display, 1279, 799)
  const screen = captureScreen(x)
  const image = { width: window.width, height: window.height, rgb: (px, py) => screen.rgb(window.x + px, window.y + py) }
  mkdirSync(dir, { recursive: true })
  writeFileSync(join(dir, `${name}.png`), pngOf(image))
  return image
}

// The smallest space between a button's text and either end of its face: the face is found in
// `area` by the colours `face` accepts, the text inside the face by the colours `text` accepts.
function textMargin(image, area, { face, text }) {
  const plate = findPixels(image, area, face)
  if (!plate) return undefined
  // The rows between the face's cut corners, where the face spans its whole width.
  const corner = Math.round((plate.bottom - plate.top) / 4)
  const inside = { x: plate.left, y: plate.top + corner, width: plate.right - plate.left + 1, height: plate.bottom - plate.top + 1 - 2 * corner }
  const letters = findPixels(image, inside, text)
  return letters && Math.min(letters.left - plate.left, plate.right - letters.right)
}

// Room that a button's text keeps from the ends of its face, so that the face's sloped ends
// never cut into it.
export const TEXT_ROOM = 12

// Checks that every button of `buttons` ({ name, area, face, text }) shows its whole text
// inside its face.
export function assertTextsFit(image, buttons, where) {
  for (const button of buttons) {
    const margin = textMargin(image, button.area, button)
    assert.ok(margin !== undefined, `${where}: the ${button.name} button and its text are on the window`)
    assert.ok(margin >= TEXT_ROOM, `${where}: the ${button.name} button's text comes ${margin} px near an end of its face`)
  }
}

// The near-white pixels in `area`: how much of a white glyph shows.
export function brightPixels(image, area) {
  let count = 0
  for (let y = area.y; y < area.y + area.height; y += 1) {
    for (let x = area.x; x < area.x + area.width; x += 1) {
      const [r, g, b] = image.rgb(x, y)
      if (r > 200 && g > 200 && b > 200) count += 1
    }
  }
  return count
}

// A disabled close button shows its glyph dimmed: far fewer bright pixels than enabled.
export function assertDimmed(enabled, disabled, area, where) {
  const [shown, dimmed] = [brightPixels(enabled, area), brightPixels(disabled, area)]
  assert.ok(shown > 20, `${where}: the enabled close button shows its glyph (${shown} bright pixels)`)
  assert.ok(dimmed * 4 < shown, `${where}: the disabled close button is dimmed (${dimmed} bright pixels, ${shown} enabled)`)
}

// Colours of the buttons' faces and texts, shared by both programs' pictures.
export const colours = {
  accentFace: ([r, g, b]) => g - r > 60 && b - r > 50,
  lightFace: ([r, g, b]) => r >= 200 && r < 251 && b >= r && b - r < 24 && g >= r,
  whiteText: ([r, g, b]) => r > 225 && g > 225 && b > 225,
  darkText: ([r, g, b]) => r < 120 && Math.abs(r - g) < 14 && Math.abs(g - b) < 14,
}

// The share of pixels, 0 to 1, in which two images of one size differ by more than a little in
// any colour.
export function differingShare(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the two images have one size')
  let differing = 0
  for (let y = 0; y < a.height; y += 1) {
    for (let x = 0; x < a.width; x += 1) {
      const [p, q] = [a.rgb(x, y), b.rgb(x, y)]
      if (p.some((value, i) => Math.abs(value - q[i]) > 8)) differing += 1
    }
  }
  return differing / (a.width * a.height)
}
