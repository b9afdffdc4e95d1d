// What the removal cannot take is told: a prompt over the last page names each thing that
// stayed, the uninstall entry and the uninstaller stay while the install folder does, so that
// the removal can be run again, and what is not the product's (a mount, a link's target, the
// files of another program) is never entered. The suite runs as root of its own namespaces, so
// that it may mount the fixtures; the prompt is photographed in every language into
// e2e-artifacts/uninstaller/<language>/.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { languages, processesNamed } from '../../e2e/machine.js'
import { assertTextsFit, colours, photograph } from '../../e2e/screens.js'
import { Uninstaller, artifactsDir, batchesEnded, makeInstalledMachine, sleepingBatch, startXServer, waitFor } from '../uninstaller.js'

let x
before(async () => {
  x = await startXServer({ windowManager: true, compositor: true })
})
after(() => x?.stop())

const sh = (program, ...args) => execFileSync(program, args, { stdio: 'pipe' })
const mount = (...args) => sh('mount', ...args)
const unmount = (path) => sh('umount', '-l', path)
const locales = (machine) => join(machine.install, 'webView2/locales')

// Fixtures, each made on a fresh machine: what they leave (paths the prompt must name), whether
// the install folder remains (and with it the entry and the uninstaller), and what of others
// must survive. `undo` runs before the machine is removed.
const documents = (machine) => join(machine.root, 'Documents')
const FIXTURES = {
  // A file the system refuses to delete. Without CAP_LINUX_IMMUTABLE (a user namespace has
  // none) chattr cannot work; the file is then a mount point of itself, which cannot be
  // deleted either.
  'an undeletable file': {
    prepare(machine) {
      const file = join(locales(machine), 'part-0.pak')
      try {
        sh('chattr', '+i', file)
        this.undo = () => sh('chattr', '-i', file)
      } catch {
        mount('--bind', file, file)
        this.undo = () => unmount(file)
      }
      return [file]
    },
    remains: true,
  },
  'a read-only bind mount over webView2/locales': {
    prepare(machine) {
      mount('--bind', locales(machine), locales(machine))
      mount('-o', 'remount,bind,ro', locales(machine))
      this.undo = () => unmount(locales(machine))
      return [locales(machine)]
    },
    remains: true,
  },
  'a tmpfs mounted inside the folder': {
    prepare(machine) {
      const cache = join(machine.install, 'cache')
      mkdirSync(cache)
      mount('-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', cache)
      writeFileSync(join(cache, 'other-disk.txt'), 'theirs\n')
      this.undo = () => unmount(cache)
      this.survives = { [join(cache, 'other-disk.txt')]: 'theirs\n' }
      return [cache]
    },
    remains: true,
  },
  // The user's documents bind-mounted at the install folder, the uninstaller started from a
  // copy elsewhere.
  'a bind mount at the install folder': {
    prepare(machine) {
      mkdirSync(documents(machine))
      this.survives = {}
      for (let i = 1; i <= 5; i += 1) {
        writeFileSync(join(documents(machine), `letter-${i}.txt`), `mine ${i}\n`)
        this.survives[join(machine.install, `letter-${i}.txt`)] = `mine ${i}\n`
      }
      const elsewhere = join(machine.root, 'elsewhere', 'uninstall.exe')
      mkdirSync(dirname(elsewhere))
      renameSync(machine.program, elsewhere)
      machine.program = elsewhere
      mount('--bind', documents(machine), machine.install)
      this.undo = () => unmount(machine.install)
      return [machine.install]
    },
    remains: true,
    program: 'elsewhere',
  },
  // Rightly kept, and told: the product's files behind the link.
  'a linked install folder': {
    prepare(machine) {
      const target = join(machine.root, 'disk2', 'GameFiles')
      mkdirSync(dirname(target))
      renameSync(machine.install, target)
      symlinkSync(target, machine.install)
      this.survives = { [join(target, 'webView2/locales/part-0.pak')]: 'locale 0\n' }
      return [target]
    },
    remains: false,
  },
  'a hive that cannot be read': {
    prepare(machine) {
      const hive = join(machine.registry, 'HKEY_LOCAL_MACHINE.ini')
      rmSync(hive)
      mkdirSync(hive)
      return [hive]
    },
    remains: true,
    nothingRemoved: true,
  },
  'a lock path that is a folder': {
    prepare(machine) {
      const lock = join(machine.registry, 'HKEY_LOCAL_MACHINE.ini.lock')
      rmSync(lock, { force: true })
      mkdirSync(lock)
      return [join(machine.registry, 'HKEY_LOCAL_MACHINE.ini')]
    },
    remains: true,
    entryOnly: true,
  },
}

async function removalEnded(uninstaller) {
  await uninstaller.page('confirm')
  await uninstaller.click('confirm')
  await uninstaller.waitForLine('Percentage:  100')
}

async function removalDone(uninstaller) {
  await removalEnded(uninstaller)
  await uninstaller.page('complete')
}

// The prompt comes over the last page as soon as the removal has ended.
async function removeTillThePrompt(uninstaller) {
  await removalEnded(uninstaller)
  return uninstaller.prompt()
}

describe('a removal that leaves something', () => {
  for (const [name, fixture] of Object.entries(FIXTURES)) {
    test(`with ${name} names it in a prompt and keeps what is needed to run again`, async () => {
      const machine = makeInstalledMachine({ files: 20 })
      const state = { ...fixture }
      const named = state.prepare(machine)
      const hive = () => readFileSync(join(machine.registry, 'HKEY_LOCAL_MACHINE.ini'), 'utf8')
      const hiveBefore = state.nothingRemoved ? undefined : hive()
      const uninstaller = new Uninstaller(machine, { display: x.display })
      try {
        await removeTillThePrompt(uninstaller)
        for (const path of named) assert.match(uninstaller.stderr, new RegExp(`left in place: "${path}"`), name)
        await uninstaller.dismissPrompt()
        await uninstaller.page('complete')
        await uninstaller.click('complete')
        assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })

        if (state.nothingRemoved) {
          assert.equal(machine.links().length, 2)
          assert.equal(readdirSync(locales(machine)).length, 20)
        } else {
          assert.deepEqual(machine.links(), [])
          assert.equal(machine.hasOtherEntry(), true)
          assert.equal(machine.hasEntry(), state.remains, 'the entry stays while the folder does')
          if (state.entryOnly) assert.equal(hive(), hiveBefore, 'the hive is unchanged')
        }
        for (const [file, text] of Object.entries(state.survives ?? {})) assert.equal(readFileSync(file, 'utf8'), text)
        // No self-delete: the uninstaller stays to be run again.
        assert.deepEqual(processesNamed('uninstall.exe'), [])
        assert.equal(existsSync(machine.program), state.remains)
        if (state.remains) assert.match(uninstaller.stderr, /leave without the self-delete/)
      } finally {
        uninstaller.kill()
        await batchesEnded()
        state.undo?.()
        machine.remove()
      }
    })
  }
})

test('a tree deeper than the open-file limit is removed whole', async () => {
  const machine = makeInstalledMachine({ files: 20 })
  const deepest = join(machine.install, ...Array(1100).fill('d'))
  mkdirSync(deepest, { recursive: true })
  writeFileSync(join(deepest, 'leaf.txt'), 'leaf\n')
  const uninstaller = new Uninstaller(machine, { display: x.display, prefix: ['prlimit', '--nofile=1024:1024', '--'] })
  try {
    await removalDone(uninstaller)
    assert.doesNotMatch(uninstaller.stderr, /left in place/)
    assert.deepEqual(readdirSync(machine.install), ['uninstall.exe'])
    await uninstaller.click('complete')
    assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
    await waitFor('the install folder to go', () => !existsSync(machine.install))
    assert.equal(machine.hasEntry(), false)
  } finally {
    uninstaller.kill()
    await batchesEnded()
    machine.remove()
  }
})

// The batch is stopped inside its one-second wait, while the documents are mounted at the
// folder; it then goes on.
test('a mount put at the install folder during the batch\'s wait is not entered', async () => {
  const machine = makeInstalledMachine({ files: 20 })
  mkdirSync(documents(machine))
  writeFileSync(join(documents(machine), 'letter.txt'), 'mine\n')
  const uninstaller = new Uninstaller(machine, { display: x.display })
  let mounted = false
  try {
    await removalDone(uninstaller)
    await uninstaller.click('complete')
    const batch = await sleepingBatch()
    process.kill(batch.pid, 'SIGSTOP')
    assert.ok(existsSync(machine.batchFile), 'the batch was stopped before its removal')
    mount('--bind', documents(machine), machine.install)
    mounted = true
    process.kill(batch.pid, 'SIGCONT')
    await batchesEnded()
    assert.equal(readFileSync(join(machine.install, 'letter.txt'), 'utf8'), 'mine\n')
  } finally {
    uninstaller.kill()
    await batchesEnded()
    if (mounted) unmount(machine.install)
    machine.remove()
  }
})

// The prompt with three leftovers of different kinds and the kept entry, and the last page
// under it, which tells that something stayed, in every language: the buttons' whole texts
// inside their faces.
for (const language of Object.keys(languages)) {
  test(`the prompt in ${language}`, async () => {
    const machine = makeInstalledMachine({ files: 20 })
    const fixtures = ['a read-only bind mount over webView2/locales', 'a tmpfs mounted inside the folder', 'an undeletable file'].map((name) => ({ ...FIXTURES[name] }))
    // The undeletable file lies in the read-only locales: another one, in the folder itself.
    fixtures[2].prepare = function (m) {
      const file = join(m.install, 'Velmora.exe')
      mount('--bind', file, file)
      this.undo = () => unmount(file)
    }
    const undo = []
    for (const fixture of fixtures) {
      fixture.prepare(machine)
      undo.unshift(() => fixture.undo?.())
    }
    const uninstaller = new Uninstaller(machine, { display: x.display, language })
    try {
      const prompt = await removeTillThePrompt(uninstaller)
      const image = await photograph(x, prompt, join(artifactsDir, language), 'leftovers')
      const ok = { name: 'OK', area: { x: 10, y: prompt.height - 110, width: prompt.width - 20, height: 100 }, face: colours.accentFace, text: colours.whiteText }
      assertTextsFit(image, [ok], `${language} prompt`)
      await uninstaller.dismissPrompt()
      await uninstaller.page('complete')
      assert.match(uninstaller.stderr, /onUnInstallFinish: incomplete/)
      assert.doesNotMatch(uninstaller.stderr, /nothing removed/)
      const page = await photograph(x, await uninstaller.window(), join(artifactsDir, language), 'incomplete-leftovers')
      const close = { name: 'Close', area: { x: 10, y: 315, width: 710, height: 80 }, face: colours.accentFace, text: colours.whiteText }
      assertTextsFit(page, [close], `${language} last page`)
    } finally {
      uninstaller.kill()
      await batchesEnded()
      for (const step of undo) step()
      machine.remove()
    }
  })
}
