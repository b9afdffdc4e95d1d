// The machine's registry hive as other programs and people left it: starting either setup
// program changes nothing in it, an install adds the product's entry and keeps every other byte,
// the removal takes the entry back out, and a hive that is no readable file never stops a
// program from showing its window.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, lstatSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { startXServer, waitFor } from '../../../../tools/e2e/desktop.js'
import { Installer, readHive, uninstallKey, withInstaller } from '../installer.js'
import { Uninstaller, batchesEnded, makeInstalledMachine } from '../../e2e-uninstaller/uninstaller.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

// Another product's key as a Windows export edited by hand leaves it: CR LF, a comment, blanks
// around the brackets, single backslashes in paths, an escape the registry never writes.
const otherKey = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame'
const otherHive = Buffer.from(
  '; exported from the old machine\r\n' +
    ` [${otherKey}]  \r\n` +
    'DisplayName=Other Game\r\n' +
    'InstallLocation=C:\\Program Files\\Other Game\r\n' +
    '# moved from D:\\Games\r\n' +
    'Odd=\\q\\x\0\r\n' +
    '\r\n',
  'latin1',
)

let x
before(async () => {
  x = await startXServer({ windowManager: true })
}, { timeout: 60000 })
after(() => x?.stop())

const hiveFile = (machine) => join(machine.registry, 'HKEY_LOCAL_MACHINE.ini')

test('starting, installing and removing keep another product\'s key byte for byte', { timeout: TIMEOUT }, async () => {
  const prepare = (machine) => writeFileSync(hiveFile(machine), otherHive)
  await withInstaller({ display: x.display, prepare }, async (installer, machine) => {
    const page = await installer.firstPage()
    assert.deepEqual(readFileSync(hiveFile(machine)), otherHive, 'the first page changed the hive')

    await installer.clickAt(page.window, page.checkBox)
    await installer.clickAt(page.window, page.startButton)
    await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
    await installer.finishedPage()
    const written = readFileSync(hiveFile(machine))
    assert.deepEqual(written.subarray(0, otherHive.length), otherHive, 'the install changed the other key')
    const install = join(machine.programFiles, 'Velmora')
    assert.deepEqual(readHive(machine)[uninstallKey].find(([name]) => name === 'InstallPath'), ['InstallPath', install])
    await installer.stop()

    const uninstaller = new Uninstaller(Object.assign(machine, { install, program: join(install, 'uninstall.exe') }), { display: x.display })
    try {
      await uninstaller.page('confirm')
      assert.deepEqual(readFileSync(hiveFile(machine)), written, 'starting the uninstaller changed the hive')
      await uninstaller.click('confirm')
      await uninstaller.page('complete')
      assert.deepEqual(readFileSync(hiveFile(machine)), otherHive, 'the removal left more than the other key')
      await uninstaller.click('complete')
      assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
    } finally {
      uninstaller.kill()
      await batchesEnded()
    }
  })
})

// Hives that are no regular file, or too large to be one the registry wrote: each program shows
// its window at once and leaves the hive as it was.
const spoiledHives = [
  { name: 'a FIFO', spoil: (file) => execFileSync('mkfifo', [file]) },
  { name: 'a link to /dev/zero', spoil: (file) => symlinkSync('/dev/zero', file) },
  { name: 'a hive of 17 MiB', spoil: (file) => writeFileSync(file, `[${otherKey}]\nv=${'x'.repeat(17 * 2 ** 20)}\n`) },
]

test('a hive that is a FIFO, a link to a device or oversized never holds up a program', { timeout: TIMEOUT }, async () => {
  for (const { name, spoil } of spoiledHives) {
    const machine = makeInstalledMachine({ files: 5 })
    const file = hiveFile(machine)
    execFileSync('rm', ['-f', file])
    spoil(file)
    const kind = () => lstatSync(file).mode & 0o170000
    const before = kind()
    try {
      const uninstaller = new Uninstaller(machine, { display: x.display })
      try {
        await uninstaller.window()
      } finally {
        uninstaller.kill()
        await uninstaller.ended()
      }
      const installer = Installer.start({ display: x.display, machine })
      try {
        await installer.mainWindow(420)
      } catch (error) {
        error.message += ` (${name})\n--- installer output ---\n${installer.log}`
        throw error
      } finally {
        await installer.stop()
      }
      assert.equal(kind(), before, `${name}: the hive is as it was`)
      assert.ok(!existsSync(`${file}.lock`) || lstatSync(`${file}.lock`).isFile(), name)
    } finally {
      machine.remove()
    }
  }
})
