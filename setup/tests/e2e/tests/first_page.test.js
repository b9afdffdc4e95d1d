// The installer's first page, its custom-install panel, its prompts and its single instance,
// driven from outside as a user would.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, readFileSync, statfsSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { pressKeys, waitFor, within } from '../../../../tools/e2e/desktop.js'
import { startDesktop, stopDesktop } from '../events.js'
import { Installer, installerBinary, layout, makeMachine, readHive, withInstaller as withFreshInstaller } from '../installer.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 120000

let x
let events
before(async () => ({ x, events } = await startDesktop()), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

// Runs `body` with a fresh installer on a fresh machine and no events received yet.
function withInstaller(options, body) {
  events.reset()
  return withFreshInstaller({ display: x.display, ...options }, body)
}

// Waits until the service has received exactly these events, in this order.
const eventsArrived = (ids) =>
  waitFor(`the events ${ids.join(', ')}`, () => JSON.stringify(events.ids()) === JSON.stringify(ids))

// Whole gigabytes free on the volume of a folder, rounded up.
function freeGigabytes(folder) {
  const { bavail, bsize } = statfsSync(folder)
  return Math.ceil((Number(bavail) * Number(bsize)) / 2 ** 30)
}

for (const language of ['en-us', 'ja-jp']) {
  test(`the first page offers the programs folder with its free space, grows and shrinks for the panel, and asks for the terms (${language})`, { timeout: TIMEOUT }, async () => {
    const freeBefore = freeGigabytes(tmpdir())
    await withInstaller({ language }, async (installer, machine) => {
      const page = await installer.firstPage()

      await installer.clickAt(page.window, page.customInstall)
      await installer.mainWindow(555)
      assert.equal(await installer.lineText(), join(machine.programFiles, 'Velmora'))
      // Other programs write to the same volume meanwhile: the value lies near two readings.
      const shown = Number(installer.log.match(/freeSize: (\d+)/)[1])
      const freeAfter = freeGigabytes(machine.programFiles)
      const [low, high] = [Math.min(freeBefore, freeAfter) - 1, Math.max(freeBefore, freeAfter) + 1]
      assert.ok(shown >= low && shown <= high, `${shown} GB shown, ${freeBefore} and ${freeAfter} GB read`)
      await installer.clickAt(page.window, page.customInstall)
      await installer.mainWindow(420)

      await installer.clickAt(page.window, page.startButton)
      const notice = await installer.promptButtons()
      assert.equal(notice.cancel, undefined, 'the notice has one button')
      await eventsArrived(['16-002'])
      await installer.clickAt(notice.window, notice.confirm)
      await waitFor('the notice to close', async () => (await installer.promptCount()) === 0)
      await installer.mainWindow(420)
      assert.doesNotMatch(installer.log, /onInstallStart/)
      assert.deepEqual(events.ids(), ['16-002'])
    })
  })
}

test('"Change" reports its event before the folder dialog, and a typed folder is normalised', { timeout: TIMEOUT }, async () => {
  await withInstaller({}, async (installer, machine) => {
    const panel = await installer.openCustomPanel()
    await installer.clickAt(panel.window, panel.changeButton)
    const dialog = await waitFor('the folder dialog', async () =>
      (await installer.windows()).find((w) => w.width !== 730 && w.width !== 550),
    )
    // The event went out before the dialog: it arrives while the dialog is still open.
    await eventsArrived(['16-001'])
    await pressKeys(x.display, 'Escape')
    await waitFor('the folder dialog to close', async () => !(await installer.windows()).some((w) => w.id === dialog.id))

    const cases = [
      [join(machine.root, 'games') + '/', join(machine.root, 'games', 'Velmora')],
      [join(machine.root, 'Games', 'velmora') + '/', join(machine.root, 'Games', 'velmora')],
      [join(machine.root, 'Velmora'), join(machine.root, 'Velmora')],
    ]
    for (const [typed, shown] of cases) {
      await installer.typeInstallFolder(typed)
      assert.equal(await installer.lineText(), shown, `typed ${typed}`)
    }
  })
})

test('the terms and privacy links open the site\'s pages with the desktop\'s handler', { timeout: TIMEOUT }, async () => {
  const machine = makeMachine()
  // A desktop handler of our own: it notes each address it is asked to open.
  const bin = join(machine.root, 'bin')
  const opened = join(machine.root, 'opened.txt')
  mkdirSync(bin)
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 })
  const installer = Installer.start({ display: x.display, machine, env: { PATH: `${bin}:${process.env.PATH}` } })
  try {
    const page = await installer.firstPage()
    const site = process.env.VELMORA_SITE_BASE_URL ?? 'http://127.0.0.1:18640'
    const pages = [
      [page.termsLink, `${site}/privacypolicy.html?agreement_id=59&section=2&title=TermsofService&logo=Tarnwick`],
      [page.privacyLink, `${site}/privacypolicy.html?agreement_id=59&section=3&title=PrivacyPolicy&logo=Tarnwick`],
    ]
    for (const [i, [link, address]] of pages.entries()) {
      await installer.clickAt(page.window, link)
      const lines = await waitFor(`link ${i + 1} to be opened`, () =>
        existsSync(opened) && readFileSync(opened, 'utf8').split('\n').filter(Boolean).length > i && readFileSync(opened, 'utf8').split('\n'),
      )
      assert.equal(lines[i], address)
    }
  } finally {
    await installer.stop()
    machine.remove()
  }
})

test('a short identifier in the file name is kept under the user\'s key, and only then', { timeout: TIMEOUT }, async () => {
  for (const [name, expected] of [['Installer_ua_AB12', [['shortId', 'AB12']]], ['Installer', undefined]]) {
    const machine = makeMachine()
    const program = join(machine.root, name)
    copyFileSync(installerBinary, program)
    const installer = Installer.start({ display: x.display, machine, program })
    try {
      await installer.mainWindow(420)
      assert.deepEqual(readHive(machine, 'HKEY_CURRENT_USER')['Software\\Tarnwick-jp\\Velmora'], expected, name)
    } finally {
      await installer.stop()
      machine.remove()
    }
  }
})

test('a second installer ends at once with 0 while the first keeps its window', { timeout: TIMEOUT }, async () => {
  await withInstaller({}, async (first, machine) => {
    const second = Installer.start({ display: x.display, machine })
    const { code } = await within(second.exited, 'the second installer to end')
    assert.equal(code, 0)
    assert.deepEqual(await second.windows(), [])
    assert.ok(first.running)
    await first.mainWindow(420)
  })
})

test('an endless answer to the device-id report at start is cut off and the window carries on', { timeout: TIMEOUT }, async () => {
  await events.fault({ kind: 'endless', count: 1, path: '/deviceid' })
  await withInstaller({}, async (installer) => {
    const record = await waitFor('the installer to leave the endless answer', () => {
      const [report] = events.deviceIds()
      return report?.closed && report
    })
    // The installer reads 1 MiB of it; the rest in flight lay in the system's socket buffers.
    assert.ok(record.bytesSent < 64 * 2 ** 20, `${record.bytesSent} bytes went out`)
    assert.match(installer.log, /GetReportDeviceIdRequest: requestFailed: 5/)
    assert.ok(installer.running)
    await installer.firstPage()
  })
})

test('the exit prompt: Cancel leaves the window as it was, Confirm ends the program', { timeout: TIMEOUT }, async () => {
  await withInstaller({}, async (installer) => {
    const window = await installer.mainWindow(420)
    await installer.clickAt(window, layout.closeButton)
    const prompt = await installer.promptButtons()
    assert.ok(prompt.cancel, 'the exit prompt has a Cancel button')
    await installer.clickAt(prompt.window, prompt.cancel)
    await waitFor('the prompt to close', async () => (await installer.promptCount()) === 0)
    await eventsArrived(['16-005', '16-007'])
    assert.ok(installer.running)
    await installer.firstPage()

    await installer.clickAt(window, layout.closeButton)
    const again = await installer.promptButtons()
    await installer.clickAt(again.window, again.confirm)
    const { code } = await within(installer.exited, 'the installer to end')
    assert.equal(code, 0)
    // The confirmation's own events, and the close before them, were out before it ended.
    assert.deepEqual(events.received(), [
      ['16-005', 'click_close'],
      ['16-007', 'click_close_n'],
      ['16-005', 'click_close'],
      ['16-006', 'click_close_y'],
      ['16-007', 'click_close_n'],
    ])
    assert.ok(events.records().every((r) => r.signatureValid))
  })
})
