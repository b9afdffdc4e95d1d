import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { symlinkSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { Launcher, makeSandbox, startXServer } from '../harness.js'

let x
before(async () => {
  x = await startXServer()
})
after(() => x.stop())

test('a data folder that cannot be made ends the launcher before it logs anything', async (t) => {
  const sandbox = makeSandbox()
  t.after(() => sandbox.remove())
  const launcher = await Launcher.start({
    display: x.display,
    sandbox,
    env: { XDG_CONFIG_HOME: '/dev/null/roaming' },
  })
  const { code } = await launcher.exited
  assert.notEqual(code, 0)
  assert.match(launcher.stderr, /failed to create logger directory!/)
})

// The launcher's own folder is the last resort: where even its state folder cannot be made, the
// start stops with a logged panic.
test('a default folder whose state folder cannot be made is logged as a panic and ends the launcher', async (t) => {
  const sandbox = makeSandbox({ installBase: false, copyProgram: true })
  t.after(() => sandbox.remove())
  symlinkSync(join(sandbox.root, 'nowhere'), join(dirname(sandbox.program), 'Caches'))
  const launcher = await Launcher.start({ display: x.display, sandbox })
  const { code } = await launcher.exited
  assert.notEqual(code, 0)
  assert.match(sandbox.readLog(), /ERROR src\/logger\.cpp:\d+\] Launcher panic: \n create the cache path failed: /)
  assert.match(launcher.stderr, /create the cache path failed/)
})
