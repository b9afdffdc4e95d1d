// The whole removal as a user goes through it, in English and in Simplified Chinese: a running
// launcher is ended, the entry and the links go, the pages follow, and once the program has
// ended the self-delete batch takes the install folder.
import assert from 'node:assert/strict'
import { existsSync, readdirSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { Uninstaller, batchesEnded, makeInstalledMachine, startLauncher, waitFor, within } from '../uninstaller.js'
import { startDesktop, stopDesktop } from '../../e2e/events.js'

let x
let events
before(async () => ({ x, events } = await startDesktop()))
after(() => stopDesktop({ x, events }))

describe('a confirmed removal', () => {
  for (const language of ['en-us', 'zh-cn']) {
    test(`in ${language} ends the launcher, removes everything and deletes the folder after the program`, async () => {
      // Enough files that the progress page stays up until it has been seen.
      const machine = makeInstalledMachine({ files: 3000 })
      const launcher = startLauncher(machine)
      events.reset()
      const uninstaller = new Uninstaller(machine, { display: x.display, language })
      try {
        await uninstaller.page('confirm')
        await uninstaller.click('confirm')

        assert.equal((await within(launcher.exited, 'the launcher to end')).signal, 'SIGKILL')
        await uninstaller.page('uninstalling')
        await uninstaller.waitForLine('Percentage:  100')
        await uninstaller.page('complete')

        assert.equal(machine.hasEntry(), false)
        assert.equal(machine.hasOtherEntry(), true)
        assert.deepEqual(machine.links(), [])
        // Only the running program's own file is left for the batch.
        assert.deepEqual(readdirSync(machine.install), ['uninstall.exe'])

        await uninstaller.click('complete')
        assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
        // The program sends what it reported before it ends, the last click's event included.
        const received = events.records()
        await waitFor('the install folder to go', () => !existsSync(machine.install))
        assert.doesNotMatch(uninstaller.stderr, /onUninstallDelay: cannot|batch:/)
        assert.ok(existsSync(machine.root + '/games'), 'the folder above stays')

        for (const record of received) {
          assert.equal(record.signatureValid, true, `signature of ${record.event.event_id}`)
          assert.equal(record.event.udid, '')
          assert.equal(record.event.app_version, '')
          assert.equal(record.event.network, 'others')
        }
        assert.deepEqual(
          received.map((r) => [r.event.event_id, r.event.event_content]),
          [
            ['17-001', 'click_unistall'],
            ['17-003', 'unistall_start'],
            ['17-004', 'unistall_finish'],
            ['17-005', 'click_unistall_finish'],
          ],
        )
      } finally {
        uninstaller.kill()
        launcher.kill('SIGKILL')
        await batchesEnded()
        machine.remove()
      }
    })
  }
})

// With the report service slow to answer, the events of the removal are still queued when the
// key is pressed: leaving as Complete does sends them, and the self-delete takes the folder.
describe('leaving the last page by a key', () => {
  for (const key of ['Escape', 'alt+F4']) {
    test(`${key} sends the queued events and deletes the folder after the program`, async () => {
      const machine = makeInstalledMachine({ files: 20 })
      events.reset()
      await events.fault({ kind: 'silent', count: 1, ms: 1500 })
      const uninstaller = new Uninstaller(machine, { display: x.display })
      try {
        await uninstaller.page('confirm')
        await uninstaller.click('confirm')
        await uninstaller.waitForLine('Percentage:  100')
        await uninstaller.page('complete')
        await uninstaller.press(key)
        assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
        assert.ok(events.ids().includes('17-004'), `17-004 among ${events.ids()}`)
        await waitFor('the install folder to go', () => !existsSync(machine.install))
      } finally {
        uninstaller.kill()
        await batchesEnded()
        machine.remove()
      }
    })
  }
})
