// The installer's first page in the language a user's locale falls back to: the first listed
// language that has a catalogue, Traditional Chinese for Hong Kong and Macao. Each page is
// photographed (e2e-artifacts/installer/fallback/) and must look as the page of the language
// it falls back to does, and not as the English one.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { captureWindow, movePointer, pngOf } from '../../../../tools/e2e/desktop.js'
import { startDesktop, stopDesktop } from '../events.js'
import { artifactsDir, withInstaller } from '../installer.js'
import { FALLBACK_LOCALES } from '../machine.js'
import { differingShare } from '../screens.js'

const TIMEOUT = 180000

let x
let events
before(async () => ({ x, events } = await startDesktop()), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

// The first page as the installer shows it in `options` (a language, an environment), kept
// as `<name>.png`.
async function firstPage(options, name) {
  events.reset()
  let image
  await withInstaller({ display: x.display, ...options }, async (installer) => {
    const { window } = await installer.firstPage()
    await movePointer(x.display, 1279, 799)
    image = await captureWindow(x.display, window.id)
  })
  const dir = join(artifactsDir, 'fallback')
  mkdirSync(dir, { recursive: true })
  writeFileSync(join(dir, `${name}.png`), pngOf(image))
  return image
}

// The pages of the languages to compare with, photographed once.
const pages = {}
const pageOf = async (language) => (pages[language] ??= await firstPage({ language }, language))

for (const { name, env, shows } of FALLBACK_LOCALES) {
  test(`the first page under ${name} shows ${shows}`, { timeout: TIMEOUT }, async () => {
    const page = await firstPage({ env }, name)
    const [same, other] = [differingShare(page, await pageOf(shows)), differingShare(page, await pageOf('en-us'))]
    assert.ok(same < 0.001, `${(same * 100).toFixed(2)} % of the page differs from ${shows}`)
    assert.ok(other > 0.005, `the page looks English (${(other * 100).toFixed(2)} % differs)`)
  })
}
