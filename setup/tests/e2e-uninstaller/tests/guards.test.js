// What the uninstaller must not do: follow a link out of the install folder, write through a
// link planted at the batch's name, let the removal be cut off, or run twice. Which folder it
// removes, and what it refuses to remove, is the folders suite's.
import assert from 'node:assert/strict'
import { existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, readlinkSync, renameSync, symlinkSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { after, before, test } from 'node:test'
import { Uninstaller, batchesEnded, makeInstalledMachine, startXServer, waitFor } from '../uninstaller.js'

let x
before(async () => {
  x = await startXServer({ windowManager: true })
})
after(() => x?.stop())

// Runs one uninstaller on a fresh machine, changed first by `prepare`, and cleans up after
// `body`.
async function withUninstaller({ prepare = () => {}, ...options }, body) {
  const machine = makeInstalledMachine(options)
  prepare(machine)
  const uninstaller = new Uninstaller(machine, { display: x.display })
  try {
    await uninstaller.window()
    await body(machine, uninstaller)
  } finally {
    uninstaller.kill()
    await batchesEnded()
    machine.remove()
  }
}

const removalDone = async (uninstaller) => {
  await uninstaller.click('confirm')
  await uninstaller.waitForLine('Percentage:  100')
  await uninstaller.page('complete')
}

// Every entry below `folder` with what it is (a link with its target), links not followed.
function tree(folder, prefix = '') {
  return readdirSync(folder)
    .sort()
    .flatMap((name) => {
      const path = join(folder, name)
      const info = lstatSync(path)
      const entry = `${prefix}${name}`
      if (info.isSymbolicLink()) return [`${entry} -> ${readlinkSync(path)}`]
      if (info.isDirectory()) return [`${entry}/`, ...tree(path, `${entry}/`)]
      return [`${entry} (${info.size} bytes)`]
    })
}

test('with the install folder a link, the link goes and what it names, links inside included, keeps everything and is told', async () => {
  const files = {}
  await withUninstaller(
    {
      files: 20,
      // The player's files on a second disk, the recorded folder a link to them, and inside
      // them a link to their documents.
      prepare: (machine) => {
        files.target = join(machine.root, 'disk2', 'GameFiles')
        files.documents = join(machine.root, 'documents')
        mkdirSync(dirname(files.target), { recursive: true })
        renameSync(machine.install, files.target)
        symlinkSync(files.target, machine.install)
        mkdirSync(files.documents)
        writeFileSync(join(files.documents, 'letter.txt'), 'mine\n')
        writeFileSync(join(files.target, 'saves.dat'), 'progress\n')
        symlinkSync(files.documents, join(files.target, 'userdata'))
        files.before = tree(files.target)
      },
    },
    async (machine, uninstaller) => {
      await uninstaller.click('confirm')
      await uninstaller.waitForLine('Percentage:  100')
      // The product's files behind the link stay, and the prompt says so.
      await uninstaller.dismissPrompt()
      assert.match(uninstaller.stderr, new RegExp(`left in place: "${files.target}"`))
      await uninstaller.page('complete')
      assert.equal(machine.hasEntry(), false)
      assert.deepEqual(machine.links(), [])
      assert.equal(lstatSync(machine.install, { throwIfNoEntry: false }), undefined, 'the link is gone')
      await uninstaller.click('complete')
      assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
      assert.deepEqual(tree(files.target), files.before)
      assert.equal(readFileSync(join(files.documents, 'letter.txt'), 'utf8'), 'mine\n')
    },
  )
})

test('a link planted at the batch file\'s name is replaced, its target left unchanged', async () => {
  await withUninstaller({}, async (machine, uninstaller) => {
    const victim = join(machine.root, 'victim.txt')
    writeFileSync(victim, 'precious\n')
    await removalDone(uninstaller)
    symlinkSync(victim, machine.batchFile)
    await uninstaller.click('complete')
    assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
    await waitFor('the install folder to go', () => !existsSync(machine.install))
    assert.equal(readFileSync(victim, 'utf8'), 'precious\n')
  })
})

for (const key of ['Escape', 'alt+F4']) {
  test(`${key} on the first page ends the program and removes nothing`, async () => {
    await withUninstaller({}, async (machine, uninstaller) => {
      await uninstaller.press(key)
      assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
      assert.equal(machine.hasEntry(), true)
      assert.equal(machine.links().length, 2)
      assert.ok(existsSync(`${machine.install}/webView2/locales/part-0.pak`))
    })
  })
}

test('Escape and the close request are ignored while the removal runs', async () => {
  // Enough files that the removal outlasts the keys by far.
  await withUninstaller({ files: 6000 }, async (machine, uninstaller) => {
    await uninstaller.click('confirm')
    await uninstaller.waitForLine('Percentage:  20')
    await uninstaller.press('Escape')
    await uninstaller.press('alt+F4')
    await uninstaller.waitForLine('Percentage:  100')
    assert.equal(uninstaller.running, true)
    await uninstaller.page('complete')
    await uninstaller.click('complete')
    assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
    assert.doesNotMatch(uninstaller.stderr, /delete on onBtnCloseClicked/)
  })
})

test('a second start ends at once with 0 and leaves the first alone', async () => {
  await withUninstaller({}, async (machine, uninstaller) => {
    const second = new Uninstaller(machine, { display: x.display })
    assert.deepEqual(await second.ended(), { code: 0, signal: null })
    assert.equal(second.stderr, '')
    assert.equal(uninstaller.running, true)
    await uninstaller.click('cancel')
    assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
    assert.equal(machine.hasEntry(), true)
  })
})
