// Every page and prompt of the installer in every language, photographed as the desktop shows
// them, with the checks that the photographs must pass: each button's whole text inside its
// face, and the close button dimmed while the install runs. The photographs are kept in
// e2e-artifacts/installer/<language>/.
import { test, before, after } from 'node:test'
import { join } from 'node:path'
import { startXServer, waitFor } from '../../../../tools/e2e/desktop.js'
import {
  artifactsDir,
  holdExtraction,
  isAccent,
  isLightFace,
  languages,
  layout,
  startInstall,
  withInstaller,
} from '../installer.js'
import { assertDimmed, assertTextsFit, colours, photograph } from '../screens.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

// The title bar's close button, in window coordinates.
const CLOSE = { x: 686, y: 10, width: 34, height: 34 }

// A button of a prompt, found on the prompt's lower half; `prompt` and `window` are the
// prompt's and the main window's rectangles.
const promptButton = (name, prompt, window, face, text) => ({
  name,
  area: { x: prompt.x - window.x, y: prompt.y - window.y + prompt.height / 2, width: prompt.width, height: prompt.height / 2 },
  face,
  text,
})
const promptButtons = async (installer, window, withCancel) => {
  const prompt = await installer.promptButtons()
  return [
    promptButton('Confirm', prompt.window, window, isAccent, colours.whiteText),
    ...(withCancel ? [promptButton('Cancel', prompt.window, window, colours.lightFace, colours.darkText)] : []),
  ]
}
const closePrompt = async (installer, which) => {
  const prompt = await installer.promptButtons()
  await installer.clickAt(prompt.window, prompt[which])
  await waitFor('the prompt to close', async () => (await installer.promptCount()) === 0)
}

// The pages in the order of one install. `show` brings the page up from the one before and
// gives the buttons to check on it; `leave` goes on from it. New pages and prompts join the
// table where the install passes them.
const PAGES = [
  {
    name: 'first-page',
    show: async ({ installer }) => {
      await installer.firstPage()
      return [{ name: 'Install Now', area: { x: 10, y: 225, width: 710, height: 95 }, face: isLightFace, text: colours.darkText }]
    },
  },
  {
    name: 'custom-panel',
    show: async ({ installer }) => {
      await installer.openCustomPanel()
      return [{ name: 'Change', area: { x: 520, y: 420, width: 200, height: 125 }, face: isAccent, text: colours.whiteText }]
    },
    leave: async ({ installer }) => {
      const page = await installer.firstPage()
      await installer.clickAt(page.window, page.customInstall)
      await installer.mainWindow(420)
    },
  },
  {
    name: 'terms-notice',
    show: async ({ installer }) => {
      const page = await installer.firstPage()
      await installer.clickAt(page.window, page.startButton)
      return promptButtons(installer, page.window, false)
    },
    leave: ({ installer }) => closePrompt(installer, 'confirm'),
  },
  {
    name: 'exit-prompt',
    show: async ({ installer }) => {
      const window = await installer.mainWindow(420)
      await installer.clickAt(window, layout.closeButton)
      return promptButtons(installer, window, true)
    },
    leave: ({ installer }) => closePrompt(installer, 'cancel'),
  },
  {
    name: 'installing',
    closeDisabled: true,
    // Photographed while 7-Zip is held.
    hold: true,
    show: ({ installer }) => startInstall(installer).then(() => []),
  },
  {
    name: 'finished',
    show: async ({ installer }) => {
      await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
      await installer.finishedPage()
      return [{ name: 'Open', area: { x: 10, y: 230, width: 710, height: 130 }, face: isLightFace, text: colours.darkText }]
    },
  },
]

let x
before(async () => {
  x = await startXServer({ windowManager: true, compositor: true })
}, { timeout: 60000 })
after(() => x?.stop())

for (const language of Object.keys(languages)) {
  test(`every page and prompt in ${language}: whole button texts, the close button dimmed while it cannot be used`, { timeout: TIMEOUT }, async () => {
    await withInstaller({ display: x.display, language }, async (installer) => {
      const session = { installer }
      let enabled
      for (const page of PAGES) {
        const buttons = await page.show(session)
        const where = `${language} ${page.name}`
        const shoot = async () => {
          const image = await photograph(x, await installer.mainWindow(), join(artifactsDir, language), page.name)
          assertTextsFit(image, buttons, where)
          if (page.closeDisabled) assertDimmed(enabled, image, CLOSE, where)
          enabled ??= image
        }
        await (page.hold ? holdExtraction(shoot) : shoot())
        await page.leave?.(session)
      }
    })
  })
}
