import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { Launcher, makeSandbox, startXServer, waitFor, windowState } from '../harness.js'

let x
before(async () => {
  x = await startXServer()
})
after(() => x.stop())

const shown = async () => (await windowState(x.display)).filter((w) => w.viewable)

// The first launcher to end, or none when both are still running at the deadline.
async function firstToEnd(launchers, timeout) {
  let timer
  const deadline = new Promise((done) => (timer = setTimeout(() => done(undefined), timeout)))
  const ended = launchers.map((launcher) => launcher.exited.then((status) => ({ launcher, status })))
  const first = await Promise.race([deadline, ...ended])
  clearTimeout(timer)
  return first
}

test('of two launchers started at the same moment one shows "main", the other hands over and ends', async (t) => {
  // One sandbox for every pair: each round starts beside the socket the killed owner of the
  // round before left behind.
  const sandbox = makeSandbox()
  const running = new Set()
  t.after(async () => {
    await Promise.all([...running].map((launcher) => launcher.stop()))
    sandbox.remove()
  })
  for (let round = 0; round < 20; round++) {
    const launchers = await Promise.all(
      ['A', 'B'].map((side) => Launcher.start({ display: x.display, sandbox, args: [`round-${round}`, side] })),
    )
    launchers.forEach((launcher) => running.add(launcher))
    const first = await firstToEnd(launchers, 60000)
    assert.ok(first, `round ${round}: both launchers still run, with ${(await shown()).length} windows shown`)
    assert.deepEqual(first.status, { code: 0, signal: null }, `round ${round}: ${first.launcher.stderr}`)
    const owner = launchers.find((launcher) => launcher !== first.launcher)
    const side = first.launcher === launchers[0] ? 'A' : 'B'
    const handedOver = `Velmora, ["${sandbox.program}", "round-${round}", "${side}"], ${sandbox.root}\n`
    await waitFor(`round ${round}: the handed-over arguments`, () => owner.stdout.includes(handedOver))
    await waitFor(`round ${round}: window "main" shown`, async () => (await shown()).length > 0)
    assert.equal((await windowState(x.display)).length, 1, `round ${round}: one window`)
    assert.equal(owner.child.exitCode, null, `round ${round}: the owner runs on`)

    // Killed, so the next round finds a socket that nobody listens on any more.
    await owner.stop()
    running.clear()
    await waitFor(`round ${round}: the window gone`, async () => (await windowState(x.display)).length === 0)
  }
})

// The launcher's lock is per user: in $XDG_RUNTIME_DIR, else in the user's own folder of the
// fixed lock folder, never in TMPDIR. Starts whose temporary and home folders differ, with the
// same runtime folder or none, still find the first launcher.
test('a second start with another TMPDIR and HOME hands over to the first launcher', async (t) => {
  const sandbox = makeSandbox()
  const locks = join(sandbox.root, 'locks')
  const [tempA, tempB] = ['temp-a', 'temp-b'].map((name) => join(sandbox.root, name))
  for (const folder of [locks, tempA, tempB, join(sandbox.root, 'runtime-b')]) mkdirSync(folder, { mode: 0o700 })
  const running = []
  t.after(async () => {
    await Promise.all(running.map((launcher) => launcher.stop()))
    sandbox.remove()
  })
  const cases = [
    { name: 'no XDG_RUNTIME_DIR', runtime: undefined },
    { name: 'one XDG_RUNTIME_DIR', runtime: join(sandbox.root, 'runtime-b') },
  ]
  for (const { name, runtime } of cases) {
    const env = (temp) => ({ XDG_RUNTIME_DIR: runtime, VELMORA_LOCK_ROOT: locks, TMPDIR: temp, HOME: temp })
    const first = await Launcher.start({ display: x.display, sandbox, args: ['first'], env: env(tempA) })
    running.push(first)
    await waitFor(`${name}: window "main" shown`, async () => (await shown()).length > 0)
    const second = await Launcher.start({ display: x.display, sandbox, args: ['second'], env: env(tempB) })
    running.push(second)
    assert.deepEqual(await firstToEnd([second], 60000).then((ended) => ended?.status), { code: 0, signal: null }, `${name}: ${second.stderr}`)
    const handedOver = `Velmora, ["${sandbox.program}", "second"], ${sandbox.root}\n`
    await waitFor(`${name}: the handed-over arguments`, () => first.stdout.includes(handedOver))
    assert.equal(first.child.exitCode, null, `${name}: the first runs on`)
    const lockFolder = runtime ?? join(locks, `velmora-${process.getuid()}`)
    assert.ok(readdirSync(lockFolder).some((entry) => entry.endsWith('.lock')), `${name}: the lock in ${lockFolder}`)
    await first.stop()
    await waitFor(`${name}: the window gone`, async () => (await windowState(x.display)).length === 0)
  }
})
