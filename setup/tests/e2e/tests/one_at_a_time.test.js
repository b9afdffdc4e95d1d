// One setup program at a time on a machine, whatever the environment of each start says: a
// second start of the same program ends at once with 0, and the installer and the uninstaller
// each refuse with a prompt while the other one runs, the uninstaller's self-delete batch
// included.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { click, findPixels, programWindows, startXServer, waitFor, within } from '../../../../tools/e2e/desktop.js'
import { Installer, artifactsDir, languages, withInstaller } from '../installer.js'
import { brightPixels, colours, photograph } from '../screens.js'
import { Uninstaller, batchesEnded, makeInstalledMachine, sleepingBatch } from '../../e2e-uninstaller/uninstaller.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

let x
before(async () => {
  x = await startXServer({ windowManager: true, compositor: true })
}, { timeout: 60000 })
after(() => x?.stop())

// Environments a second start may come with beside the first one's: the locks must not follow
// any of them.
function otherEnvironments(machine) {
  const other = join(machine.root, 'other')
  mkdirSync(other, { recursive: true, mode: 0o700 })
  return [
    { name: 'another XDG_RUNTIME_DIR', env: { XDG_RUNTIME_DIR: other } },
    { name: 'no XDG_RUNTIME_DIR', env: { XDG_RUNTIME_DIR: undefined } },
    { name: 'another TMPDIR and HOME, no XDG_RUNTIME_DIR', env: { TMPDIR: other, HOME: other, XDG_RUNTIME_DIR: undefined } },
  ]
}

const isPrompt = (w) => w.height === 374 && w.width >= 550

// The refusal prompt of the program `pid`, photographed as `name`; checks that it is the only
// window of the program and has its one button, which it clicks.
async function answerRefusal(pid, name) {
  const prompt = await waitFor('the refusal prompt', async () => (await programWindows(x.display, pid)).find(isPrompt))
  assert.deepEqual((await programWindows(x.display, pid)).map((w) => w.height), [374], `${name}: only the prompt shows`)
  // Shown on top once the board's white band above the text covers the window's place.
  const band = { x: 30, y: 25, width: prompt.width - 60, height: 40 }
  const image = await waitFor('the prompt shown on top', async () => {
    const shot = await photograph(x, prompt, artifactsDir, name)
    return brightPixels(shot, band) === band.width * band.height && shot
  })
  const lower = { x: 0, y: prompt.height / 2, width: prompt.width, height: prompt.height / 2 }
  const button = findPixels(image, lower, colours.accentFace)
  assert.ok(button, `${name}: the prompt has its confirm button`)
  assert.ok(Math.abs(button.x - prompt.width / 2) < 20, `${name}: one button, in the middle (at ${button.x})`)
  await click(x.display, prompt.x + button.x, prompt.y + button.y)
}

test('a second installer ends at once with 0 whatever its environment', { timeout: TIMEOUT }, async () => {
  await withInstaller({ display: x.display }, async (first, machine) => {
    for (const { name, env } of otherEnvironments(machine)) {
      const second = Installer.start({ display: x.display, machine, env })
      const { code } = await within(second.exited, `the second installer (${name}) to end`)
      assert.equal(code, 0, name)
      assert.deepEqual(await second.windows(), [], name)
      assert.ok(first.running, name)
    }
    await first.mainWindow(420)
  })
})

test('a second uninstaller ends at once with 0 whatever its environment', { timeout: TIMEOUT }, async () => {
  const machine = makeInstalledMachine({ files: 5 })
  const first = new Uninstaller(machine, { display: x.display })
  try {
    await first.page('confirm')
    for (const { name, env } of otherEnvironments(machine)) {
      const second = new Uninstaller(machine, { display: x.display, env })
      assert.deepEqual(await second.ended(), { code: 0, signal: null }, name)
      assert.ok(first.running, name)
    }
    await first.page('confirm')
  } finally {
    first.kill()
    await first.ended()
    machine.remove()
  }
})

test('an installer started while the uninstaller runs refuses with a prompt and writes nothing', { timeout: TIMEOUT }, async () => {
  for (const language of Object.keys(languages)) {
    const machine = makeInstalledMachine({ files: 5 })
    const hive = join(machine.registry, 'HKEY_LOCAL_MACHINE.ini')
    const uninstaller = new Uninstaller(machine, { display: x.display })
    let installer
    try {
      await uninstaller.page('confirm')
      const before = readFileSync(hive)
      installer = Installer.start({
        display: x.display,
        machine,
        language,
        env: { XDG_RUNTIME_DIR: undefined, TMPDIR: join(machine.root, 'games') },
      })
      await answerRefusal(installer.child.pid, `refused-installer-${language}`)
      assert.equal((await within(installer.exited, 'the refused installer to end')).code, 0)
      assert.ok(uninstaller.running, language)
      assert.deepEqual(readFileSync(hive), before, `${language}: the hive as it was`)
    } catch (error) {
      error.message += `\n--- installer output ---\n${installer?.log}`
      throw error
    } finally {
      await installer?.stop()
      uninstaller.kill()
      await uninstaller.ended()
      machine.remove()
    }
  }
})

test('an uninstaller started while the installer runs refuses with a prompt and removes nothing', { timeout: TIMEOUT }, async () => {
  for (const language of Object.keys(languages)) {
    const machine = makeInstalledMachine({ files: 5 })
    const installer = Installer.start({ display: x.display, machine })
    let uninstaller
    try {
      await installer.mainWindow(420)
      uninstaller = new Uninstaller(machine, { display: x.display, language, env: { XDG_RUNTIME_DIR: undefined } })
      await answerRefusal(uninstaller.child.pid, `refused-uninstaller-${language}`)
      assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null }, language)
      assert.ok(installer.running, language)
      assert.ok(machine.hasEntry(), `${language}: the entry stays`)
      assert.deepEqual(machine.links().length, 2, `${language}: the links stay`)
    } catch (error) {
      error.message += `\n--- uninstaller output ---\n${uninstaller?.stderr}`
      throw error
    } finally {
      uninstaller?.kill()
      await installer.stop()
      machine.remove()
    }
  }
})

// The batch is held in its wait until the uninstaller has ended and the installer has been
// refused, so that nothing but the batch can hold the lock then.
test('an installer started while the self-delete batch runs refuses, and starts once it has ended', { timeout: TIMEOUT }, async () => {
  const machine = makeInstalledMachine({ files: 5 })
  const uninstaller = new Uninstaller(machine, { display: x.display })
  let installer
  let stopped
  try {
    await uninstaller.page('confirm')
    await uninstaller.click('confirm')
    await uninstaller.page('complete')
    await uninstaller.click('complete')
    stopped = await sleepingBatch()
    process.kill(stopped.pid, 'SIGSTOP')
    assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
    installer = Installer.start({ display: x.display, machine, env: { XDG_RUNTIME_DIR: undefined } })
    await answerRefusal(installer.child.pid, 'refused-installer-batch')
    assert.equal((await within(installer.exited, 'the refused installer to end')).code, 0)
    assert.match(installer.log, /the other setup program runs/)
    assert.ok(existsSync(machine.install), 'the batch has not removed the folder yet')
    process.kill(stopped.pid, 'SIGCONT')
    stopped = undefined
    await batchesEnded()
    assert.ok(!existsSync(machine.install), 'the batch removed the install folder')
    installer = Installer.start({ display: x.display, machine })
    await installer.mainWindow(420)
  } catch (error) {
    error.message += `\n--- uninstaller output ---\n${uninstaller.stderr}\n--- installer output ---\n${installer?.log}`
    throw error
  } finally {
    if (stopped) process.kill(stopped.pid, 'SIGCONT')
    uninstaller.kill()
    await installer?.stop()
    await batchesEnded()
    machine.remove()
  }
})
