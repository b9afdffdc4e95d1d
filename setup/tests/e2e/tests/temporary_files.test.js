// The tools and the payload that the installer copies into the temporary folder: a file-size
// limit below the payload ends the install with its prompt and leaves nothing there, and what a
// killed install left is removed at the next start, and only that.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { waitFor, within } from '../../../../tools/e2e/desktop.js'
import { startDesktop, stopDesktop } from '../events.js'
import { Installer, installerBinary, makeMachine, processesNamed, startInstall, withInstaller } from '../installer.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 180000

// Above the 7-Zip program and its library, below the payload.
const FILE_SIZE_LIMIT = 4 * 2 ** 20

let x
let events
let limited
before(async () => {
  ;({ x, events } = await startDesktop())
  // The installer under the limit, as the same process (prlimit runs it in its own place).
  limited = mkdtempSync(join(tmpdir(), 'velmora-fsize-'))
  writeFileSync(join(limited, 'Installer'), `#!/bin/sh\nexec prlimit --fsize=${FILE_SIZE_LIMIT} -- '${installerBinary}' "$@"\n`)
  chmodSync(join(limited, 'Installer'), 0o755)
}, { timeout: 60000 })
after(async () => {
  await stopDesktop({ x, events })
  if (limited) rmSync(limited, { recursive: true, force: true })
})

test('under a file-size limit below the payload the install stops with its prompt and leaves no tools behind', { timeout: TIMEOUT }, async () => {
  await withInstaller({ display: x.display, program: join(limited, 'Installer') }, async (installer, machine) => {
    await startInstall(installer)
    const prompt = await installer.promptButtons()
    assert.ok(installer.running)
    assert.match(installer.log, /qlocalfiles: "[^"]*app\.zip"\s+copy failed/, 'the tools were copied, the payload was not')
    assert.match(installer.log, /stopInstall: The installer could not prepare its temporary files/)
    assert.deepEqual(readdirSync(machine.temp), [])
    await installer.clickAt(prompt.window, prompt.confirm)
    await installer.firstPage()
  })
})

test("a killed install's tools are removed at the next start, and nothing else there", { timeout: TIMEOUT }, async () => {
  const machine = makeMachine()
  // Look-alikes that are not a killed install's folder: a link to the user's own folder and a file.
  const documents = join(machine.root, 'documents')
  mkdirSync(documents)
  writeFileSync(join(documents, 'letter.txt'), 'mine\n')
  symlinkSync(documents, join(machine.temp, 'velmora-installer-tools-Docs01'))
  writeFileSync(join(machine.temp, 'velmora-installer-tools-Note01'), 'a note\n')
  const lookAlikes = ['velmora-installer-tools-Docs01', 'velmora-installer-tools-Note01']
  const installers = []
  try {
    const first = Installer.start({ display: x.display, machine })
    installers.push(first)
    await first.mainWindow(420)
    await startInstall(first)
    // Held while it extracts, so that the installer is ended with its tools in place.
    const sevenZip = await waitFor('7-Zip extracting', () => processesNamed('7z').find((p) => p.args.includes('x')), {
      interval: 5,
      timeout: 60000,
    })
    process.kill(sevenZip.pid, 'SIGSTOP')
    const leftOver = readdirSync(machine.temp).filter((name) => !lookAlikes.includes(name))
    assert.equal(leftOver.length, 1, `${leftOver}`)
    assert.ok(readdirSync(join(machine.temp, leftOver[0])).includes('app.zip'))
    first.child.kill('SIGKILL')
    await within(first.exited, 'the first installer to end')
    process.kill(sevenZip.pid, 'SIGKILL')

    const second = Installer.start({ display: x.display, machine })
    installers.push(second)
    await second.mainWindow(420)
    assert.deepEqual(readdirSync(machine.temp).sort(), lookAlikes)
    assert.ok(lstatSync(join(machine.temp, lookAlikes[0])).isSymbolicLink())
    assert.equal(readFileSync(join(documents, 'letter.txt'), 'utf8'), 'mine\n')
  } catch (error) {
    for (const installer of installers) error.message += `\n--- installer output ---\n${installer.log}`
    throw error
  } finally {
    for (const installer of installers) await installer.stop()
    machine.remove()
  }
})
