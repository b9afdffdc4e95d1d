import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Launcher, makeSandbox, startXServer, waitFor } from '../harness.js'

let x
before(async () => {
  x = await startXServer()
})
after(() => x.stop())

// Every process scan of game_setup in the log: the "Velmora.exe" entries it listed and the
// count it logged after them.
function gameScans(log) {
  const scans = []
  let entries = []
  for (const line of log.split('\n')) {
    const entry = line.match(/\] (\d+), Velmora\.exe "/)
    if (entry) entries.push(Number(entry[1]))
    const count = line.match(/\] 测试9999 (-?\d+)$/)
    if (count) {
      scans.push({ pids: entries, count: Number(count[1]) })
      entries = []
    }
  }
  return scans
}

test('a launcher installed as "Velmora.exe" is not counted as the running game', async (t) => {
  const sandbox = makeSandbox({ copyProgram: true, programName: 'Velmora.exe' })
  const launcher = await Launcher.start({ display: x.display, sandbox })
  t.after(async () => {
    await launcher.stop()
    sandbox.remove()
  })
  await launcher.connect()
  // What the clear dialog asks before it lets the game files go.
  const message = await launcher.evaluate(`new Promise((resolve) => {
    const stop = window.velmoraShell.listen('clearGame', ({ payload }) => {
      stop()
      resolve(payload.message)
    })
    window.velmoraShell.invoke('game_setup')
  })`)
  const scans = await waitFor('the logged process scan', () => {
    const found = gameScans(sandbox.readLog())
    return found.length > 0 && found
  })
  const self = launcher.child.pid
  for (const scan of scans) {
    assert.ok(scan.pids.includes(self), 'the scan sees the launcher under the game\'s name')
    // Other test runs on this machine may have a game of that name running.
    assert.equal(scan.count, scan.pids.filter((pid) => pid !== self).length)
  }
  // With no other game of that name about, the dialog may clear.
  if (scans.every((scan) => scan.count === 0)) assert.equal(message, 'closeGame')
})
