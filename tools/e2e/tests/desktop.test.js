// The window listers against a real X server on which windows keep closing.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { programWindows, startXServer, windowsNamed, within, xEnv } from '../desktop.js'

const churnProgram = process.env.VELMORA_WINDOW_CHURN ?? new URL('../../../build/tools/e2e/window_churn', import.meta.url).pathname

let x
let churn
before(async () => {
  x = await startXServer()
  churn = spawn(churnProgram, [], { env: xEnv(x.display), stdio: ['ignore', 'pipe', 'inherit'] })
  await within(once(churn.stdout, 'data'), 'the churning client to show its window')
})
after(() => {
  churn?.kill('SIGKILL')
  x?.stop()
})

const steady = { x: 10, y: 10, width: 200, height: 100, viewable: true }
const shape = ({ x, y, width, height, viewable }) => ({ x, y, width, height, viewable })

for (const [lister, list] of [
  ['windowsNamed', () => windowsNamed(x.display, 'steady')],
  ['programWindows', () => programWindows(x.display, churn.pid)],
]) {
  test(`${lister} finds the window that stays while others close during every walk`, async () => {
    // Each walk of this tree meets a closing window about every other time.
    for (let walk = 0; walk < 25; walk += 1) {
      assert.deepEqual((await list()).map(shape), [steady], `walk ${walk}`)
    }
  })
}

test('a name or process without windows has none', async () => {
  assert.deepEqual(await windowsNamed(x.display, 'nobody'), [])
  assert.deepEqual(await programWindows(x.display, process.pid), [])
})

test('an X server that cannot be reached fails the listing instead of showing no windows', async () => {
  const nowhere = ':65000'
  await assert.rejects(windowsNamed(nowhere, 'steady'), /unable to open display/)
  await assert.rejects(programWindows(nowhere, churn.pid), /Can't open display/)
})
