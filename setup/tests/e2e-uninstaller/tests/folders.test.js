// Which folder the removal takes, on the machines that a killed install or removal leaves and on
// a machine with two installs: an uninstaller in a folder that holds the product removes that
// folder, one anywhere else the recorded install folder; without either, or with a recorded
// folder it refuses, it says that nothing was removed and why, and keeps the entry. The prompt
// and the last page are photographed in every language into e2e-artifacts/uninstaller/<language>/.
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, readdirSync, symlinkSync, unlinkSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { languages, uninstallKey, writeHive } from '../../e2e/machine.js'
import { assertTextsFit, colours, photograph } from '../../e2e/screens.js'
import { Uninstaller, artifactsDir, batchesEnded, installFiles, makeInstalledMachine, sleepingBatch, startXServer, uninstallBinary, waitFor } from '../uninstaller.js'

let x
before(async () => {
  x = await startXServer({ windowManager: true, compositor: true })
})
after(() => x?.stop())

// Confirms and waits for the removal's end. A prompt comes over the last page at once (its veil
// covers the window): look at the page only once it has gone.
async function removeTillTheEnd(uninstaller) {
  await uninstaller.page('confirm')
  await uninstaller.click('confirm')
  await uninstaller.waitForLine('Percentage:  100')
}

// The last page after a removal that took everything: no prompt, the complete page, and after
// Complete the program's folder goes with the self-delete.
async function finishesComplete(uninstaller, folder) {
  await removeTillTheEnd(uninstaller)
  await uninstaller.page('complete')
  assert.doesNotMatch(uninstaller.stderr, /incomplete|left in place/)
  await uninstaller.click('complete')
  assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
  await waitFor(`${folder} to go`, () => !existsSync(folder))
  assert.doesNotMatch(uninstaller.stderr, /onUninstallDelay: cannot|batch:/)
  // The batch holds the setup programs' lock until it has ended.
  await batchesEnded()
}

// The last page after a removal that took nothing: the prompt names `path` with `reason`, the
// page says it is incomplete, and the program leaves without a self-delete.
async function finishesWithNothingRemoved(uninstaller, path, reason) {
  await removeTillTheEnd(uninstaller)
  await uninstaller.prompt()
  assert.match(uninstaller.stderr, /onUnInstallFinish: incomplete \(nothing removed\)/)
  assert.ok(uninstaller.stderr.includes(`left in place: "${path}" "${reason}`), uninstaller.stderr)
  await uninstaller.dismissPrompt()
  await uninstaller.page('complete')
  await uninstaller.click('complete')
  assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
  assert.match(uninstaller.stderr, /leave without the self-delete/)
}

async function withMachine(options, body) {
  const machine = makeInstalledMachine({ files: 20, ...options })
  const started = []
  const run = (runOptions = {}) => {
    const uninstaller = new Uninstaller(machine, { display: x.display, ...runOptions })
    started.push(uninstaller)
    return uninstaller
  }
  try {
    await body(machine, run)
  } finally {
    for (const uninstaller of started) uninstaller.kill()
    await batchesEnded()
    machine.remove()
  }
}

const otherKey = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame'
const NO_FOLDER = 'No install folder is recorded, and this uninstaller is not in a Velmora folder.'
const NOT_OURS = 'This is not a Velmora folder (its own name must be Velmora), so it was not removed.'

describe('a removal killed before its end, then run again from the folder', () => {
  test('killed on its last page: the folder goes and the last page is complete', async () => {
    await withMachine({}, async (machine, run) => {
      const first = run()
      await removeTillTheEnd(first)
      await first.page('complete')
      first.kill()
      assert.equal((await first.ended()).signal, 'SIGKILL')
      assert.deepEqual(readdirSync(machine.install), ['uninstall.exe'])
      assert.equal(machine.hasEntry(), false)

      await finishesComplete(run(), machine.install)
      assert.equal(machine.hasOtherEntry(), true)
    })
  })

  test('its batch killed in its wait: the folder goes and the last page is complete', async () => {
    await withMachine({}, async (machine, run) => {
      const first = run()
      await removeTillTheEnd(first)
      await first.page('complete')
      await first.click('complete')
      const batch = await sleepingBatch()
      process.kill(batch.pid, 'SIGKILL')
      await batchesEnded()
      assert.deepEqual(readdirSync(machine.install).sort(), ['uninstall.exe', 'uninstallDelay.bat'])

      await finishesComplete(run(), machine.install)
    })
  })
})

describe('an install cut off before its entry was whole', () => {
  for (const entry of ['none', 'partial']) {
    test(`with ${entry === 'none' ? 'no entry' : 'a partial entry'}, run from the install folder: the folder goes, the entry with it`, async () => {
      await withMachine({ entry }, async (machine, run) => {
        await finishesComplete(run(), machine.install)
        assert.equal(machine.hasEntry(), false)
        assert.equal(machine.hasOtherEntry(), true)
      })
    })

    test(`with ${entry === 'none' ? 'no entry' : 'a partial entry'}, run from a folder not named as the product's: nothing is removed, and told`, async () => {
      await withMachine({ entry, folder: 'MyGames' }, async (machine, run) => {
        const before = machine.entry()
        await finishesWithNothingRemoved(run(), machine.install, NO_FOLDER)
        assert.equal(readdirSync(join(machine.install, 'webView2/locales')).length, 20)
        assert.deepEqual(machine.entry(), before)
      })
    })
  }
})

describe('a recorded install folder that the removal refuses', () => {
  for (const [name, options, program] of [
    // Run from a copy outside any install folder, which holds no product.
    ['with a trailing separator', { recorded: (install) => `${install}/` }, (machine) => join(machine.root, 'downloads', 'uninstall.exe')],
    ['not named as the product\'s', { folder: 'MyVelmora' }, (machine) => machine.program],
  ]) {
    test(`${name}: nothing is removed, and told; the entry and the links stay`, async () => {
      await withMachine(options, async (machine, run) => {
        const file = program(machine)
        mkdirSync(dirname(file), { recursive: true })
        if (!existsSync(file)) copyFileSync(uninstallBinary, file)
        const recorded = Object.fromEntries(machine.entry()).InstallPath
        await finishesWithNothingRemoved(run({ program: file }), recorded, NOT_OURS)
        assert.equal(machine.hasEntry(), true)
        assert.equal(machine.links().length, 2)
        assert.equal(readdirSync(join(machine.install, 'webView2/locales')).length, 20)
      })
    })
  }
})

test('two install folders, the entry naming the second: each uninstaller removes its own folder, the second the entry too', async () => {
  await withMachine({}, async (machine, run) => {
    // A custom install into games/B/Velmora after the one into games/Velmora: the entry and the
    // links name B.
    const first = machine.install
    const second = join(machine.root, 'games', 'B', 'Velmora')
    installFiles(second, 20)
    const entry = machine.entry().map(([name, value]) => [name, value.replace(first, second)])
    writeHive(machine, { [uninstallKey]: entry, [otherKey]: [['DisplayName', 'Other']] })
    for (const link of machine.links()) {
      unlinkSync(link)
      symlinkSync(join(second, 'Velmora.exe'), link)
    }

    await finishesComplete(run(), first)
    assert.deepEqual(machine.entry(), entry)
    assert.equal(machine.links().length, 2)
    assert.equal(readdirSync(join(second, 'webView2/locales')).length, 20)

    await finishesComplete(run({ program: join(second, 'uninstall.exe') }), second)
    assert.equal(machine.hasEntry(), false)
    assert.equal(machine.hasOtherEntry(), true)
    assert.deepEqual(machine.links(), [])
  })
})

// The prompt that tells that nothing was removed, and the last page under it, in every
// language: the buttons' whole texts inside their faces.
for (const language of Object.keys(languages)) {
  test(`nothing removed, in ${language}: the prompt and the last page`, async () => {
    await withMachine({ entry: 'none', folder: 'MyGames' }, async (machine, run) => {
      const uninstaller = run({ language })
      await removeTillTheEnd(uninstaller)
      const prompt = await uninstaller.prompt()
      const dir = join(artifactsDir, language)
      const promptImage = await photograph(x, prompt, dir, 'nothing-removed')
      const ok = { name: 'OK', area: { x: 10, y: prompt.height - 110, width: prompt.width - 20, height: 100 }, face: colours.accentFace, text: colours.whiteText }
      assertTextsFit(promptImage, [ok], `${language} prompt`)
      await uninstaller.dismissPrompt()
      await uninstaller.page('complete')
      const page = await photograph(x, await uninstaller.window(), dir, 'incomplete')
      const close = { name: 'Close', area: { x: 10, y: 315, width: 710, height: 80 }, face: colours.accentFace, text: colours.whiteText }
      assertTextsFit(page, [close], `${language} last page`)
    })
  })
}
