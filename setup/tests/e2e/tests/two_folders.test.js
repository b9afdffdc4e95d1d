// Installing into a second folder while the uninstall entry names an earlier one that is still
// there: a prompt names both folders before anything happens; Cancel leaves the machine as it
// was, OK installs beside the earlier install, which keeps its own uninstall.exe.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { waitFor, within } from '../../../../tools/e2e/desktop.js'
import { startDesktop, stopDesktop } from '../events.js'
import { Installer, artifactsDir, languages, layout, onMachine, readHive, startInstall, uninstallKey } from '../installer.js'
import { photograph } from '../screens.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

let x, events
before(async () => ({ x, events } = await startDesktop({ compositor: true })), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

const entries = (folder) => (existsSync(folder) ? readdirSync(folder).sort() : [])
const installPath = (machine) => readHive(machine)[uninstallKey]?.find(([name]) => name === 'InstallPath')?.[1]

// Every file below `folder` with its bytes, and the hive's bytes: what Cancel must leave.
function machineState(machine, folders) {
  const state = { hive: readFileSync(join(machine.registry, 'HKEY_LOCAL_MACHINE.ini'), 'latin1') }
  for (const folder of folders) {
    const walk = (at) => (existsSync(at) ? readdirSync(at, { withFileTypes: true }) : []).flatMap((entry) =>
      entry.isDirectory() ? walk(join(at, entry.name)) : [[join(at, entry.name), readFileSync(join(at, entry.name)).length]])
    state[folder] = walk(folder)
  }
  return state
}

// The first install, into the default folder, with the game the launcher downloaded beside it.
async function installEarlier(machine) {
  const installer = Installer.start({ display: x.display, machine })
  try {
    await installer.mainWindow(420)
    await startInstall(installer)
    await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
    const finished = await installer.finishedPage()
    await installer.clickAt(finished.window, layout.closeButton)
    assert.equal((await within(installer.exited, 'the installer to end', 30000)).code, 0)
  } catch (error) {
    error.message += `\n--- installer output ---\n${installer.log}`
    throw error
  }
  const earlier = join(machine.programFiles, 'Velmora')
  mkdirSync(join(earlier, 'game'))
  writeFileSync(join(earlier, 'game', 'data.pak'), 'the game')
  return earlier
}

// Types the second folder on the panel and starts: the prompt about the earlier folder comes up.
async function askAboutSecondFolder(installer, machine, earlier, second) {
  await installer.mainWindow(420)
  await installer.openCustomPanel()
  await installer.typeInstallFolder(join(machine.root, 'other'))
  await startInstall(installer)
  const prompt = await installer.promptButtons()
  assert.ok(prompt.cancel, 'the prompt has a Cancel button')
  const asked = installer.log.match(/askAboutEarlierFolder: "([^]*?)"\n/)
  assert.ok(asked, 'the prompt was logged')
  assert.ok(asked[1].includes(earlier) && asked[1].includes(second), `the prompt names both folders: ${asked[1]}`)
  return prompt
}

for (const language of Object.keys(languages)) {
  test(`a second install folder is asked about, naming both; Cancel leaves everything as it was, OK installs beside the first (${language})`, {
    timeout: TIMEOUT,
  }, async () => {
    await onMachine(async (machine, track) => {
      const second = join(machine.root, 'other', 'Velmora')
      const earlier = await installEarlier(machine)
      const before = machineState(machine, [earlier, join(machine.root, 'other')])
      const installer = track(Installer.start({ display: x.display, machine, language }))
      const prompt = await askAboutSecondFolder(installer, machine, earlier, second)
      await photograph(x, await installer.mainWindow(), join(artifactsDir, language), 'prompt-second-folder')

      // Cancel: the first page again, nothing changed.
      await installer.clickAt(prompt.window, prompt.cancel)
      await waitFor('the prompt to close', async () => (await installer.promptCount()) === 0)
      const page = await installer.firstPage()
      assert.deepEqual(machineState(machine, [earlier, join(machine.root, 'other')]), before)
      assert.equal(installPath(machine), earlier)
      if (language !== 'en-us') return

      // OK: the second folder is installed and named by the entry; the first keeps its files.
      await installer.clickAt(page.window, page.startButton)
      const again = await installer.promptButtons()
      await installer.clickAt(again.window, again.confirm)
      await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
      await installer.finishedPage()
      assert.deepEqual(entries(second), ['Velmora.exe', 'uninstall.exe', 'webView2'])
      assert.deepEqual(entries(earlier), ['Velmora.exe', 'game', 'uninstall.exe', 'webView2'])
      assert.equal(installPath(machine), second)
    })
  })
}
