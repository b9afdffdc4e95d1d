// The commands that delete or write below the install base through the real window's bridge,
// with a folder below the install base linked to a folder of the player's: a link on the way
// deletes nothing and fails with a clear text (remove_downlode, which has no failure, logs it);
// a link at the folder removed goes as a link; a download writes nothing through a link and
// asks for nothing. The player's saved games are never touched.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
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

// Every entry below `folder` with what it holds.
function listing(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .map((entry) => {
      const path = join(entry.parentPath, entry.name)
      return `${path}: ${entry.isFile() ? readFileSync(path, 'utf8') : entry.isDirectory() ? 'folder' : 'other'}`
    })
    .sort()
}

test('start_download_package with a folder linked to the player\'s writes nothing there', async () => {
  const asked = []
  const server = createServer((request, response) => {
    asked.push(request.headers.range)
    response.writeHead(404).end()
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  try {
    const url = `http://127.0.0.1:${server.address().port}/pkg.zip`
    // Either way the download folder would be the player's Download folder.
    for (const c of [{ linked: 'Caches', target: '' }, { linked: 'Caches/Download', target: 'Download' }]) {
      const mine = playersFolder()
      linkBelowBase(c.linked, join(mine, c.target))
      const before = listing(mine)
      const answer = await launcher.invoke('start_download_package', {
        url,
        version: '1.2.0',
        length: 6000,
        hash: '0000000000000000',
      })
      assert.deepEqual(answer, { ok: false, value: `IO error: ${join(sandbox.base, c.linked)}: ${LOOP}` }, c.linked)
      assert.deepEqual(listing(mine), before, c.linked)
      assert.ok(isLink(join(sandbox.base, c.linked)), c.linked)
    }
    assert.deepEqual(asked, [])
  } finally {
    server.close()
  }
})
