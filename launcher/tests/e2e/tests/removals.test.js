// The removal commands through the real window's bridge, with a folder below the install base
// linked to a folder of the player's: a link on the way deletes nothing and fails with a clear
// text (remove_downlode, which has no failure, logs it); a link at the folder removed goes as a
// link. The player's saved games are never touched.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { lstatSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { Launcher, makeSandbox, startXServer } from '../harness.js'

let x
let sandbox
let launcher
before(async () => {
  x = await startXServer()
  sandbox = makeSandbox()
  launcher = await Launcher.start({ display: x.display, sandbox })
  await launcher.connect()
})
after(async () => {
  await launcher?.stop()
  sandbox?.remove()
  x?.stop()
})

const LOOP = 'Too many levels of symbolic links (os error 40)'
const isLink = (path) => lstatSync(path, { throwIfNoEntry: false })?.isSymbolicLink() ?? false

// The player's folder beside the base: a saved game and a note.
function playersFolder() {
  const mine = join(sandbox.root, 'Documents')
  rmSync(mine, { recursive: true, force: true })
  mkdirSync(join(mine, 'Velmora', 'saves'), { recursive: true })
  mkdirSync(join(mine, 'Download'))
  writeFileSync(join(mine, 'Velmora', 'saves', 'slot1.sav'), 'my game')
  writeFileSync(join(mine, 'Download', 'notes.txt'), 'mine')
  return mine
}

// Below the base only `linked`, a link to `target`.
function linkBelowBase(linked, target) {
  rmSync(sandbox.base, { recursive: true, force: true })
  mkdirSync(dirname(join(sandbox.base, linked)), { recursive: true })
  symlinkSync(target, join(sandbox.base, linked))
}

// Per command: the folder below the base that is linked, the player's folder it names, and
// what the call answers; the link on the way stays, the link at the folder removed goes.
const commands = {
  remove_game_client: [
    { linked: 'GameClient', target: '', failure: 'GameClient', onTheWay: true },
    { linked: 'GameClient/Velmora', target: 'Velmora', onTheWay: false },
  ],
  remove_downlode: [
    { linked: 'Caches', target: '', logged: 'Caches', onTheWay: true },
    { linked: 'Caches/Download', target: 'Download', onTheWay: false },
  ],
}

for (const [command, cases] of Object.entries(commands)) {
  test(`${command} with a folder linked to the player's deletes nothing there`, async () => {
    for (const c of cases) {
      const mine = playersFolder()
      linkBelowBase(c.linked, join(mine, c.target))
      const answer = await launcher.invoke(command)
      const failure = c.failure && `IO error: ${join(sandbox.base, c.failure)}: ${LOOP}`
      assert.deepEqual(answer, failure ? { ok: false, value: failure } : { ok: true, value: null }, c.linked)
      if (c.logged) assert.ok(sandbox.readLog().includes(`remove file: IO error: ${join(sandbox.base, c.logged)}: ${LOOP}`), sandbox.readLog())
      assert.equal(readFileSync(join(mine, 'Velmora', 'saves', 'slot1.sav'), 'utf8'), 'my game', c.linked)
      assert.equal(readFileSync(join(mine, 'Download', 'notes.txt'), 'utf8'), 'mine', c.linked)
      assert.equal(isLink(join(sandbox.base, c.linked)), c.onTheWay, c.linked)
    }
  })
}
