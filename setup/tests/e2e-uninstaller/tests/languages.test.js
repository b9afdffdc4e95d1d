// The uninstaller's first page in the language a user's locale falls back to: the first listed
// language that has a catalogue, Traditional Chinese for Hong Kong and Macao. Each page is
// photographed (e2e-artifacts/uninstaller/fallback/) and must look as the page of the language
// it falls back to does, and not as the English one.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { captureWindow, movePointer, pngOf } from '../../../../tools/e2e/desktop.js'
import { FALLBACK_LOCALES } from '../../e2e/machine.js'
import { differingShare } from '../../e2e/screens.js'
import { Uninstaller, artifactsDir, makeInstalledMachine, startXServer } from '../uninstaller.js'

let x
before(async () => {
  x = await startXServer({ windowManager: true })
})
after(() => x?.stop())

// The confirm page as the uninstaller shows it in `options` (a language, an environment), kept
// as `<name>.png`.
async function firstPage(options, name) {
  const machine = makeInstalledMachine({ files: 1 })
  const uninstaller = new Uninstaller(machine, { display: x.display, ...options })
  try {
    await uninstaller.page('confirm')
    await movePointer(x.display, 1279, 799)
    const image = await captureWindow(x.display, (await uninstaller.window()).id)
    const dir = join(artifactsDir, 'fallback')
    mkdirSync(dir, { recursive: true })
    writeFileSync(join(dir, `${name}.png`), pngOf(image))
    return image
  } finally {
    uninstaller.kill()
    await uninstaller.exited
    machine.remove()
  }
}

// The pages of the languages to compare with, photographed once.
const pages = {}
const pageOf = async (language) => (pages[language] ??= await firstPage({ language }, language))

for (const { name, env, shows } of FALLBACK_LOCALES) {
  test(`the first page under ${name} shows ${shows}`, async () => {
    const page = await firstPage({ env }, name)
    const [same, other] = [differingShare(page, await pageOf(shows)), differingShare(page, await pageOf('en-us'))]
    assert.ok(same < 0.001, `${(same * 100).toFixed(2)} % of the page differs from ${shows}`)
    assert.ok(other > 0.005, `the page looks English (${(other * 100).toFixed(2)} % differs)`)
  })
}
