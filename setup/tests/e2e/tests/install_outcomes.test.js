// What an install that has extracted its files does with what the machine gives it afterwards:
// links that cannot be made are passed over, a Programs/Velmora that is a link is never
// entered, a registry that fails at the end keeps the finish unreported, a link swapped in at
// the install folder leads nowhere, and a launcher that cannot start gives a prompt. The suite
// runs as its namespaces' root (CTest starts it through scripts/lib/isolated --root), so it may
// mount the volumes it installs into.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { waitFor, within } from '../../../../tools/e2e/desktop.js'
import { startDesktop, stopDesktop } from '../events.js'
import { Installer, artifactsDir, holdExtraction, languages, layout, makeMachine, readHive, startInstall, uninstallKey } from '../installer.js'
import { writeHive } from '../machine.js'
import { photograph } from '../screens.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

let x, events
before(async () => ({ x, events } = await startDesktop({ compositor: true })), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

const entries = (folder) => (existsSync(folder) ? readdirSync(folder).sort() : [])

function mount(folder, options) {
  mkdirSync(folder, { recursive: true })
  execFileSync('mount', ['-t', 'tmpfs', '-o', options, 'tmpfs', folder])
  return () => execFileSync('umount', ['-l', folder])
}

// Runs `body(machine, installer, cleanup)` with an installer of the given language started on a
// fresh machine that `prepare(machine, cleanup)` changed first.
async function withInstall({ language = 'en-us', prepare }, body) {
  const machine = makeMachine()
  const cleanups = []
  const cleanup = (step) => cleanups.push(step)
  prepare?.(machine, cleanup)
  const installer = Installer.start({ display: x.display, machine, language })
  try {
    await installer.mainWindow(420)
    await body(machine, installer, cleanup)
  } catch (error) {
    error.message += `\n--- installer output ---\n${installer.log}`
    throw error
  } finally {
    await installer.stop()
    for (const step of cleanups.reverse()) step()
    machine.remove()
  }
}

// Leaves through the close button, and the exit prompt unless the install has finished: by
// then the service has every event the installer sent.
async function leave(installer, { hasFinished }) {
  await installer.clickAt(await installer.mainWindow(420), layout.closeButton)
  if (!hasFinished) {
    const prompt = await installer.promptButtons()
    await installer.clickAt(prompt.window, prompt.confirm)
  }
  assert.equal((await within(installer.exited, 'the installer to end', 30000)).code, 0)
}

const finished = async (installer) => {
  await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
  return installer.finishedPage()
}

test('without a desktop folder and with another program\'s folder linked in at Programs/Velmora the install finishes and leaves that folder alone', {
  timeout: TIMEOUT,
}, async () => {
  events.reset()
  await withInstall({
    prepare: (machine) => {
      rmSync(machine.desktop, { recursive: true })
      const theirs = join(machine.root, 'other-program')
      mkdirSync(theirs)
      writeFileSync(join(theirs, 'Velmora.lnk'), "another program's shortcut")
      writeFileSync(join(theirs, 'shortcut_uninstall.lnk'), "another program's uninstaller")
      symlinkSync(theirs, join(machine.programs, 'Velmora'))
    },
  }, async (machine, installer) => {
    await startInstall(installer)
    await finished(installer)
    const theirs = join(machine.root, 'other-program')
    assert.deepEqual(entries(theirs), ['Velmora.lnk', 'shortcut_uninstall.lnk'])
    assert.equal(readFileSync(join(theirs, 'Velmora.lnk'), 'utf8'), "another program's shortcut")
    assert.ok(!existsSync(machine.desktop), 'no desktop folder is made')
    assert.equal(readHive(machine)[uninstallKey].length, 8)
    assert.equal([...installer.log.matchAll(/registerProduct: link passed over:/g)].length, 2)
    await leave(installer, { hasFinished: true })
    assert.ok(events.ids().includes('16-004'), `${events.ids()}`)
  })
})

test('a registry that stops taking writes during the extraction gives the registration prompt and no finish event', {
  timeout: TIMEOUT,
}, async () => {
  events.reset()
  await withInstall({}, async (machine, installer) => {
    await startInstall(installer)
    // Writable when checked, then a file in the registry folder's place.
    await holdExtraction(async () => {
      rmSync(machine.registry, { recursive: true })
      writeFileSync(machine.registry, '')
    })
    const prompt = await installer.promptButtons()
    assert.match(installer.log, / is file/)
    assert.match(installer.log, /stopInstall: The installation could not be registered with the system/)
    await installer.clickAt(prompt.window, prompt.confirm)
    await installer.firstPage()
    await leave(installer, { hasFinished: false })
    const ids = events.ids()
    assert.ok(ids.includes('16-003'), `${ids}`)
    assert.ok(!ids.includes('16-004'), `no finish without the registration: ${ids}`)
  })
})

test('a link swapped in at the install folder during the extraction leads nowhere', { timeout: TIMEOUT }, async () => {
  await withInstall({}, async (machine, installer) => {
    const installPath = join(machine.programFiles, 'Velmora')
    const moved = join(machine.programFiles, 'moved')
    const outside = join(machine.root, 'outside')
    mkdirSync(outside)
    await startInstall(installer)
    await holdExtraction(async () => {
      renameSync(installPath, moved)
      symlinkSync(outside, installPath)
    })
    await installer.promptButtons()
    assert.match(installer.log, /stopInstall: The install folder, or a file in it, is a link to another place\./)
    assert.deepEqual(entries(outside), [], 'nothing lands behind the link')
    assert.deepEqual(entries(moved), [], 'the staging folder goes from the folder that was checked')
    assert.equal(readHive(machine)[uninstallKey]?.length ?? 0, 0)
  })
})

test('an install folder of 4,067 bytes installs: the payload\'s deeper paths never get longer than the system takes', {
  timeout: TIMEOUT,
}, async () => {
  let installPath
  await withInstall({
    // The folder the first page offers, from an earlier entry: typing it would take minutes.
    prepare: (machine, cleanup) => {
      // Node's own removal walks by whole paths, which are too long here; rm walks by folders.
      cleanup(() => execFileSync('rm', ['-rf', join(machine.programFiles, 'd'.repeat(200))]))
      installPath = machine.programFiles
      while (installPath.length < 4067 - 9 - 255) installPath = join(installPath, 'd'.repeat(200))
      installPath = join(installPath, 'v'.repeat(4067 - installPath.length - 9), 'Velmora')
      assert.equal(Buffer.byteLength(installPath), 4067)
      writeHive(machine, { [uninstallKey]: [['InstallPath', installPath]] })
    },
  }, async (machine, installer) => {
    await startInstall(installer)
    await finished(installer)
    assert.deepEqual(entries(installPath), ['Velmora.exe', 'uninstall.exe', 'webView2'])
    assert.deepEqual(readHive(machine)[uninstallKey].find(([name]) => name === 'InstallPath'), ['InstallPath', installPath])
  })
})

for (const language of Object.keys(languages)) {
  test(`a launcher that cannot start gives a prompt on "Open" and the window stays (${language})`, {
    timeout: TIMEOUT,
  }, async () => {
    await withInstall({
      language,
      // Programs may not run from the install folder's volume.
      prepare: (machine, cleanup) => cleanup(mount(machine.programFiles, 'noexec,size=256m')),
    }, async (machine, installer) => {
      await startInstall(installer)
      const page = await finished(installer)
      await installer.clickAt(page.window, page.openButton)
      const prompt = await installer.promptButtons()
      assert.match(installer.log, /runPath: not started:/)
      await photograph(x, await installer.mainWindow(420), join(artifactsDir, language), 'prompt-open-failed')
      await installer.clickAt(prompt.window, prompt.confirm)
      await waitFor('the prompt to close', async () => (await installer.promptCount()) === 0)
      await installer.finishedPage()
      assert.ok(installer.running)
      await leave(installer, { hasFinished: true })
    })
  })
}
