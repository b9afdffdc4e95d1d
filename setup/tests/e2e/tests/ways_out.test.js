// Every way out of the finished page ends the program only once the events still waiting have
// reached the service: Escape, Alt+F4 (the window manager's close) and the close request a
// window manager sends, each with a service slow to answer.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { pressKeys, requestClose, waitFor, within } from '../../../../tools/e2e/desktop.js'
import { startDesktop, stopDesktop } from '../events.js'
import { startInstall, withInstaller } from '../installer.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 180000

let x
let events
before(async () => ({ x, events } = await startDesktop()), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

// The ids of the events the installer handed to its reporter, in the order it did.
const reportedIds = (installer) =>
  installer.log
    .split('UploadEvent:')
    .slice(1)
    .map((record) => record.match(/"event_id": "([^"]*)"/)[1])

const ways = [
  ['Escape', () => pressKeys(x.display, 'Escape')],
  ['Alt+F4', () => pressKeys(x.display, 'alt+F4')],
  ['a close request', (window) => requestClose(x.display, window.id)],
]

for (const [name, leave] of ways) {
  test(`${name} on the finished page ends the program once the waiting events are out`, { timeout: TIMEOUT }, async () => {
    events.reset()
    // "Install Now" goes first and gets no answer until it is released: every later event of
    // the install waits in the installer.
    await events.fault({ kind: 'hold', count: 1, path: '/events' })
    await withInstaller({ display: x.display }, async (installer) => {
      await startInstall(installer)
      const { window } = await installer.finishedPage()
      assert.deepEqual(events.ids(), ['16-002'])

      await leave(window)
      await waitFor('the window to go', async () => (await installer.windows()).length === 0)
      await events.release()
      assert.deepEqual(await within(installer.exited, 'the installer to end'), { code: 0, signal: null })
      const reported = reportedIds(installer)
      assert.equal(reported.at(-1), '16-004')
      assert.deepEqual(events.ids().sort(), reported.sort())
    })
  })
}
