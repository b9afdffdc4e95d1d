// The machine's registry hive as other programs left it: an install through the real window
// adds the product's entry and keeps every other key, whatever line ends the hive was written
// with.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startXServer, waitFor } from '../../../../tools/e2e/desktop.js'
import { readHive, uninstallKey, withInstaller } from '../installer.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

const otherKey = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame'
const otherValues = [
  ['DisplayName', 'Other Game'],
  ['InstallPath', 'D:\\Games\\Other Game'],
]

let x
before(async () => {
  x = await startXServer({ windowManager: true })
}, { timeout: 60000 })
after(() => x?.stop())

test('an install keeps another product\'s key of a hive written with CR LF line ends', { timeout: TIMEOUT }, async () => {
  let hiveFile
  const prepare = (machine) => {
    hiveFile = join(machine.registry, 'HKEY_LOCAL_MACHINE.ini')
    // Backslashes are escaped in the stored text, as the registry writes them.
    const escaped = (text) => text.replace(/\\/g, '\\\\')
    writeFileSync(
      hiveFile,
      `[${otherKey}]\r\n${otherValues.map(([name, value]) => `${name}=${escaped(value)}\r\n`).join('')}\r\n`,
    )
  }
  await withInstaller({ display: x.display, prepare }, async (installer, machine) => {
    const page = await installer.firstPage()
    await installer.clickAt(page.window, page.checkBox)
    await installer.clickAt(page.window, page.startButton)
    await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
    await installer.finishedPage()

    const keys = readHive(machine)
    assert.deepEqual(keys[otherKey], otherValues)
    assert.deepEqual(
      keys[uninstallKey].find(([name]) => name === 'InstallPath'),
      ['InstallPath', join(machine.programFiles, 'Velmora')],
    )
    assert.doesNotMatch(readFileSync(hiveFile, 'latin1'), /\r/, 'the hive is written back with its own line ends')
  })
})
