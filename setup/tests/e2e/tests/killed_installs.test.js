// Installs killed at exact points (strace makes the Nth call of a system call end the program
// with SIGKILL, or the program and 7-Zip are killed while 7-Zip extracts), then the user's next
// steps through the real windows: installing again into the same folder, then removing the
// product with the folder's own uninstall.exe.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { waitFor, within } from '../../../../tools/e2e/desktop.js'
import { startDesktop, stopDesktop } from '../events.js'
import { Installer, layout, onMachine, processesNamed, readHive, startInstall, uninstallKey } from '../installer.js'
import { Uninstaller, batchesEnded } from '../../e2e-uninstaller/uninstaller.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

const entryNames = ['DisplayIcon', 'DisplayName', 'DisplayVersion', 'UninstallString', 'InstallPath', 'ExeName', 'udid', 'version']

let x, events
before(async () => ({ x, events } = await startDesktop()), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

const entries = (folder) => (existsSync(folder) ? readdirSync(folder).sort() : [])

// strace running the installer and its children, ending the installer with SIGKILL at the
// `when`th call of `call` (the hive is written with rename, the moves into place use renameat2).
const killAt = (call, when) => ['strace', '-f', '-qq', '-o', '/dev/null', '-e', `trace=${call}`, '-e', `inject=${call}:signal=SIGKILL:when=${when}`]

// Waits until the install has either been killed or has finished (a point that a run never
// reaches leaves it whole), then ends what is left of it.
async function untilKilledOrFinished(installer) {
  await waitFor('the installer to be killed or to finish', () => !installer.running || installer.log.includes('"event_id": "16-004"'), {
    timeout: 120000,
  })
  const killed = !installer.running
  await installer.stop()
  for (const sevenZip of processesNamed('7z')) process.kill(sevenZip.pid, 'SIGKILL')
  return killed
}

const kills = [
  {
    name: 'at its first hive write',
    start: (machine) => Installer.start({ display: x.display, machine, wrapper: killAt('rename', 1) }),
    killed: true,
  },
  {
    name: 'at its fifth hive write',
    start: (machine) => Installer.start({ display: x.display, machine, wrapper: killAt('rename', 5) }),
    // The whole entry is one write: there is no fifth.
    killed: false,
  },
  {
    name: "during 7-Zip's run",
    start: (machine) => Installer.start({ display: x.display, machine }),
    during: async (installer) => {
      await waitFor('7-Zip extracting', () => processesNamed('7z').some((p) => p.args.includes('x')), { interval: 5, timeout: 60000 })
      process.kill(installer.programPid(), 'SIGKILL')
    },
    killed: true,
  },
  {
    name: 'at its second move into place',
    start: (machine) => Installer.start({ display: x.display, machine, wrapper: killAt('renameat2', 2) }),
    killed: true,
  },
]

for (const kill of kills) {
  test(`an install killed ${kill.name}: installing again finishes one clean install, which its uninstall.exe removes`, {
    timeout: TIMEOUT,
  }, async () => {
    await onMachine(async (machine, track) => {
      const install = join(machine.programFiles, 'Velmora')
      let installer = track(kill.start(machine))
      await installer.mainWindow(420)
      await startInstall(installer)
      await kill.during?.(installer)
      const killed = await untilKilledOrFinished(installer)

      // The kill left no entry or the whole entry, never a part of one.
      const left = readHive(machine)[uninstallKey]?.map(([name]) => name) ?? []
      assert.ok(left.length === 0 || left.join() === entryNames.join(), `the entry after the kill: ${left}`)
      assert.equal(killed, kill.killed, 'killed where it was meant to be')

      // Installing again into the same folder (the first page offers it) finishes over it.
      installer = track(Installer.start({ display: x.display, machine }))
      await installer.mainWindow(420)
      await startInstall(installer)
      await waitFor('the launcher in place', () => / is file/.test(installer.log) || /stopInstall:/.test(installer.log), { timeout: 120000 })
      assert.doesNotMatch(installer.log, /stopInstall:/)
      const finished = await installer.finishedPage()
      assert.deepEqual(entries(install), ['Velmora.exe', 'uninstall.exe', 'webView2'])
      assert.deepEqual(readHive(machine)[uninstallKey].map(([name]) => name), entryNames)
      assert.deepEqual(readHive(machine)[uninstallKey].find(([name]) => name === 'InstallPath'), ['InstallPath', install])
      await installer.clickAt(finished.window, layout.closeButton)
      assert.equal((await within(installer.exited, 'the installer to end', 30000)).code, 0)

      // The folder's own uninstall.exe removes the product.
      const uninstaller = new Uninstaller(Object.assign(machine, { install, program: join(install, 'uninstall.exe') }), { display: x.display })
      try {
        await uninstaller.page('confirm')
        await uninstaller.click('confirm')
        await uninstaller.page('complete')
        await uninstaller.click('complete')
        assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
        await batchesEnded()
      } finally {
        uninstaller.kill()
      }
      assert.ok(!existsSync(install), 'the install folder is gone')
      assert.equal(readHive(machine)[uninstallKey], undefined)
    })
  })
}
