// Every page of the uninstaller in every language, photographed as the desktop shows them, with
// the checks that the photographs must pass: each button's whole text inside its face, and the
// close button dimmed while the removal runs. The photographs are kept in
// e2e-artifacts/uninstaller/<language>/.
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { languages } from '../../e2e/machine.js'
import { assertDimmed, assertTextsFit, colours, photograph } from '../../e2e/screens.js'
import { Uninstaller, artifactsDir, makeInstalledMachine, startXServer } from '../uninstaller.js'

// The lower strip of the 710 x 400 board, which holds the buttons, and the title bar's close
// button, in window coordinates.
const STRIP = { y: 315, height: 80 }
const CLOSE = { x: 690, y: 10, width: 30, height: 30 }
const cancel = { name: 'Cancel', area: { x: 10, y: STRIP.y, width: 355, height: STRIP.height }, face: colours.lightFace, text: colours.darkText }
const confirm = { name: 'Confirm', area: { x: 365, y: STRIP.y, width: 355, height: STRIP.height }, face: colours.accentFace, text: colours.whiteText }
const complete = { name: 'Complete', area: { x: 10, y: STRIP.y, width: 710, height: STRIP.height }, face: colours.accentFace, text: colours.whiteText }

// The pages in the order of one removal: how to get there from the page before, and the buttons
// each shows. New pages join the table.
const PAGES = [
  { name: 'confirm', page: 'confirm', buttons: [cancel, confirm] },
  { name: 'uninstalling', page: 'uninstalling', reach: (uninstaller) => uninstaller.click('confirm'), buttons: [] },
  {
    name: 'complete',
    page: 'complete',
    reach: (uninstaller) => uninstaller.waitForLine('Percentage:  100'),
    buttons: [complete],
  },
]
// The pages on which the close button cannot be used.
const CLOSE_DISABLED = new Set(['uninstalling'])

let x
before(async () => {
  x = await startXServer({ windowManager: true, compositor: true })
})
after(() => x?.stop())

for (const language of Object.keys(languages)) {
  test(`every page in ${language}: whole button texts, the close button dimmed while it cannot be used`, async () => {
    // Enough files that the progress page stays up well past its photograph.
    const machine = makeInstalledMachine({ files: 3000 })
    const uninstaller = new Uninstaller(machine, { display: x.display, language })
    try {
      let enabled
      for (const { name, page, reach, buttons } of PAGES) {
        await reach?.(uninstaller)
        await uninstaller.page(page)
        const where = `${language} ${name}`
        const image = await photograph(x, await uninstaller.window(), join(artifactsDir, language), name)
        assertTextsFit(image, buttons, where)
        if (CLOSE_DISABLED.has(name)) {
          assertDimmed(enabled, image, CLOSE, where)
        } else {
          enabled ??= image
        }
      }
    } finally {
      uninstaller.kill()
      machine.remove()
    }
  })
}
