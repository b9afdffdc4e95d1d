// The whole install with the real 7-Zip into a temporary machine: progress, the finished page,
// the files, the uninstall entry, the links, the events, "Open", installing again, and a
// damaged payload. Installing ends every "Velmora.exe" it can see, so CTest runs this suite in
// a PID namespace of its own.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, symlinkSync, unlinkSync, writeFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { exitOf, freePort, waitFor, within } from '../../../../tools/e2e/desktop.js'
import { connectLauncherPage, evaluateInPage } from '../../../../tools/e2e/launcher.js'
import { startDesktop, stopDesktop } from '../events.js'
import { photograph } from '../screens.js'
import {
  Installer,
  artifactsDir,
  holdExtraction,
  installerBinary,
  languages,
  layout,
  makeMachine,
  processesNamed,
  readHive,
  startInstall,
  uninstallKey,
} from '../installer.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

let x
let events
before(async () => ({ x, events } = await startDesktop({ compositor: true })), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

// The events of a whole install, as [event_id, event_content]: "Install Now", each 20, 40, 60,
// 80 and 100 among the percentages that 7-Zip's timer met (repeats included), and the finish.
function installEvents(installer) {
  const progress = [...installer.log.matchAll(/Install Progress: (\d+)/g)].map((m) => Number(m[1]))
  const marks = progress.filter((value) => value >= 20 && value % 20 === 0)
  return [
    ['16-002', 'click_install'],
    ...marks.map((value) => ['16-003', `install_progress_${value}%`]),
    ['16-004', 'download_completed_1.0.19'],
  ]
}

// The service's events as a sorted list: the reporter sends the newest 20 first when more
// wait, as they do after an extraction that held the event loop.
const sorted = (list) => [...list].sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)))

// Every event arrived with a good signature and the installer's own fields.
function assertSigned() {
  for (const { event, signatureValid } of events.records()) {
    assert.equal(signatureValid, true, `signature of ${event.event_id}`)
    assert.equal(event.app_version, '1.0.19')
    assert.match(event.udid, /^([0-9a-f]{2})+$/)
  }
}

// A program that stands in for a running launcher of an earlier install: a copy of sleep named
// "Velmora.exe", beside an uninstaller.
function startStandIn(folder) {
  mkdirSync(folder, { recursive: true })
  writeFileSync(join(folder, 'uninstall.exe'), 'earlier uninstaller')
  const file = join(folder, 'Velmora.exe')
  copyFileSync('/bin/sleep', file)
  const child = spawn(file, ['600'], { stdio: 'ignore' })
  const ended = exitOf(child)
  return { file, child, ended }
}

async function finishedPage(installer) {
  await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
  return installer.finishedPage()
}

function withFailureLog(installers, body) {
  return body().catch((error) => {
    for (const installer of installers) error.message += `\n--- installer output ---\n${installer.log}`
    throw error
  })
}

test('a full install: 7-Zip fills the bar, the files, entry, links and events are in place, and "Open" starts the launcher', { timeout: TIMEOUT }, async () => {
  const machine = makeMachine()
  events.reset()
  const installPath = join(machine.programFiles, 'Velmora')
  // A launcher already running from the install folder: its file can only be replaced once it
  // has been ended.
  const standIn = startStandIn(installPath)
  const port = await freePort()
  const installer = Installer.start({
    display: x.display,
    machine,
    env: { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
  })
  let launcherPids = []
  try {
    await withFailureLog([installer], async () => {
      await installer.mainWindow(420)
      await startInstall(installer)

      // Hold 7-Zip while the installing page is up: the close button does nothing.
      await holdExtraction(async () => {
        assert.deepEqual(await within(standIn.ended, 'the running launcher to end'), { code: null, signal: 'SIGKILL' })
        const window = await installer.mainWindow(420)
        await installer.clickAt(window, layout.closeButton)
      })

      const finished = await finishedPage(installer)
      assert.equal(await installer.promptCount(), 0, 'a click during the install opened no prompt')

      // The files.
      for (const name of ['Velmora.exe', 'uninstall.exe', 'webView2/QtWebEngineProcess']) {
        assert.ok(statSync(join(installPath, name)).mode & 0o100, `${name} is there and runnable`)
      }
      assert.notDeepEqual(readFileSync(join(installPath, 'Velmora.exe')), readFileSync('/bin/sleep'))

      // The uninstall entry, in its order.
      const entry = readHive(machine)[uninstallKey]
      const udid = entry.find(([name]) => name === 'udid')?.[1]
      assert.match(udid, /^([0-9a-f]{2})+$/)
      assert.deepEqual(entry, [
        ['DisplayIcon', `${installPath}/Velmora.exe`],
        ['DisplayName', 'Velmora'],
        ['DisplayVersion', '1.0.19'],
        ['UninstallString', `${installPath}/uninstall.exe`],
        ['InstallPath', installPath],
        ['ExeName', 'Velmora.exe'],
        ['udid', udid],
        ['version', '1.0.19'],
      ])
      assert.equal(Buffer.from(udid, 'hex').toString('latin1'), readFileSync('/etc/machine-id', 'latin1').trim())

      // Both links point at the launcher.
      for (const link of [join(machine.desktop, 'Velmora.lnk'), join(machine.programs, 'Velmora', 'Velmora.lnk')]) {
        assert.ok(lstatSync(link).isSymbolicLink(), link)
        assert.equal(readlinkSync(link), join(installPath, 'Velmora.exe'))
      }

      const progress = [...installer.log.matchAll(/Install Progress: (\d+)/g)].map((m) => Number(m[1]))
      assert.equal(progress[0], 5)
      assert.equal(progress.at(-1), 100)
      assert.ok(progress.every((value, i) => i === 0 || value >= progress[i - 1]), `${progress}`)

      // "Open": the installed launcher comes up with its page, and the installer ends 3 s later.
      const opened = Date.now()
      await installer.clickAt(finished.window, finished.openButton)
      const launcher = await waitFor('the installed launcher', () =>
        processesNamed('Velmora.exe').find((p) => p.exe === join(installPath, 'Velmora.exe')),
      )
      launcherPids = [launcher.pid]
      const page = await connectLauncherPage(port)
      assert.match(await evaluateInPage(page, 'location.href'), /^velmora:\/\/app\//)
      await page.close()
      const helpers = processesNamed('QtWebEngineProcess')
      assert.ok(helpers.length > 0 && helpers.every((p) => p.exe === join(installPath, 'webView2', 'QtWebEngineProcess')))
      const { code } = await within(installer.exited, 'the installer to end')
      assert.equal(code, 0)
      // A 3 s timer of the event loop may fire up to 5 % early.
      assert.ok(Date.now() - opened >= 2800, 'the installer waits 3 s before it ends')

      // Every event of the install had reached the service when the installer ended (no close
      // event came from the click during the install), and the device-id report too.
      assert.deepEqual(sorted(events.received()), sorted(installEvents(installer)))
      assertSigned()
      assert.equal(events.deviceIds().length, 1)
      assert.equal(events.deviceIds()[0].valid, true)
    })
  } finally {
    for (const pid of launcherPids) process.kill(pid, 'SIGKILL')
    await installer.stop()
    standIn.child.kill('SIGKILL')
    machine.remove()
  }
})

test('installing again shows the earlier folder, keeps "udid" and replaces both links (in Japanese)', { timeout: TIMEOUT }, async () => {
  const machine = makeMachine()
  const chosen = join(machine.root, 'games')
  const installPath = join(chosen, 'Velmora')
  const installers = []
  let standIn
  events.reset()
  try {
    await withFailureLog(installers, async () => {
      // The first install, into a folder typed on the panel.
      const first = Installer.start({ display: x.display, machine, language: 'ja-jp' })
      installers.push(first)
      await first.openCustomPanel()
      await first.typeInstallFolder(chosen)
      await startInstall(first)
      const done = await finishedPage(first)
      const udid = readHive(machine)[uninstallKey].find(([name]) => name === 'udid')[1]
      await first.clickAt(done.window, layout.closeButton)
      assert.equal((await within(first.exited, 'the installer to end')).code, 0)
      // Closed at once after the install, yet every event had reached the service.
      assert.deepEqual(sorted(events.received()), sorted([...installEvents(first), ['16-005', 'click_close']]))
      assertSigned()

      // Old links to somewhere else, and a launcher running from the install folder.
      const links = [join(machine.desktop, 'Velmora.lnk'), join(machine.programs, 'Velmora', 'Velmora.lnk')]
      for (const link of links) {
        unlinkSync(link)
        symlinkSync('/bin/true', link)
      }
      standIn = startStandIn(installPath)

      const second = Installer.start({ display: x.display, machine, language: 'ja-jp' })
      installers.push(second)
      await second.openCustomPanel()
      assert.equal(await second.lineText(), installPath)
      await startInstall(second)
      await finishedPage(second)
      assert.equal((await within(standIn.ended, 'the running launcher to end')).signal, 'SIGKILL')

      const entry = readHive(machine)[uninstallKey]
      assert.deepEqual(entry.find(([name]) => name === 'udid'), ['udid', udid])
      assert.deepEqual(entry.find(([name]) => name === 'InstallPath'), ['InstallPath', installPath])
      for (const link of links) assert.equal(readlinkSync(link), join(installPath, 'Velmora.exe'))
    })
  } finally {
    for (const installer of installers) await installer.stop()
    standIn?.child.kill('SIGKILL')
    machine.remove()
  }
})

// Copies of the installer with one of its carried files spoiled, written into `folder`.
function spoiledInstaller(folder, spoil) {
  const program = readFileSync(installerBinary)
  spoil(program)
  const file = join(folder, 'Installer')
  writeFileSync(file, program, { mode: 0o755 })
  return file
}

// Every place where `marker` stands in `bytes`, from `from` on.
function placesOf(bytes, marker, from = 0) {
  const places = []
  for (let at = bytes.indexOf(marker, from); at >= 0; at = bytes.indexOf(marker, at + 1)) places.push(at)
  return places
}

// Each spoil, and the reason its prompt gives.
const spoils = {
  // The payload's launcher entry gets damaged data: 7-Zip reports errors and a failing exit code,
  // and the prompt gives 7-Zip's own words.
  'a damaged payload': {
    reason: /stopInstall: The files could not be installed \(ERROR: Data Error : Velmora\.exe\)\. earlier install kept: false/,
    languages: Object.keys(languages),
    spoil: (program) => {
    const header = placesOf(program, Buffer.from('PK\x03\x04', 'latin1')).find(
      (at) => program.toString('latin1', at + 30, at + 41) === 'Velmora.exe',
    )
    assert.ok(header !== undefined, 'the payload is in the program')
    for (let i = 0; i < 4096; i += 1) program[header + 200 + i] ^= 0x5a
    },
  },
  // The carried 7-Zip program is no program any more: it cannot be started at all.
  '7-Zip that cannot start': {
    reason: /stopInstall: The installer could not run its unpacking tool in the temporary folder\./,
    spoil: (program) => {
      const carried = placesOf(program, Buffer.from('\x7fELF', 'latin1'), 1)
      assert.ok(carried.length >= 2, 'the 7-Zip files are in the program')
      for (const at of carried) program.write('JUNK', at, 'latin1')
    },
  },
}

for (const [damage, { reason, spoil, languages: spoilLanguages = ['en-us'] }] of Object.entries(spoils)) for (const language of spoilLanguages) {
  test(`${damage} returns the window to the first page with a prompt of the reason (${language})`, { timeout: TIMEOUT }, async () => {
    const machine = makeMachine()
    events.reset()
    const installer = Installer.start({ display: x.display, machine, language, program: spoiledInstaller(machine.root, spoil) })
    try {
      await withFailureLog([installer], async () => {
        await installer.mainWindow(420)
        await startInstall(installer)
        const failure = await installer.promptButtons()
        assert.match(installer.log, reason)
        await photograph(x, await installer.mainWindow(420), join(artifactsDir, language), `prompt-${damage.replaceAll(' ', '-')}`)
        await installer.clickAt(failure.window, failure.confirm)
        await waitFor('the first page again', () => installer.firstPageNow().then(() => true, () => false), {
          timeout: 60000,
        })
        assert.doesNotMatch(installer.log, / is file/)
        assert.ok(installer.running)
        assert.equal(readHive(machine)[uninstallKey]?.length ?? 0, 0)
        assert.ok(!existsSync(join(machine.desktop, 'Velmora.lnk')))
        // A 7-Zip that cannot start cannot list the payload either; a damaged payload has its
        // 7-Zip's own words in the log.
        assert.equal(/decompress params:/.test(installer.log), !damage.startsWith('7-Zip'))
        const target = join(machine.programFiles, 'Velmora')
        assert.deepEqual(existsSync(target) ? readdirSync(target) : [], [], 'nothing half-extracted is left')
        assert.equal(/onUnzipError: "ERROR/.test(installer.log), !damage.startsWith('7-Zip'))

        // Leaving through the exit prompt: by the end the service has all the installer sent,
        // and no finish among it.
        await installer.clickAt(await installer.mainWindow(420), layout.closeButton)
        const prompt = await installer.promptButtons()
        await installer.clickAt(prompt.window, prompt.confirm)
        assert.equal((await within(installer.exited, 'the installer to end')).code, 0)
        const ids = events.ids()
        assert.ok(!ids.includes('16-004'), `${ids}`)
        assert.deepEqual(ids.filter((id) => id !== '16-003'), ['16-002', '16-005', '16-006', '16-007'])
      })
    } finally {
      await installer.stop()
      machine.remove()
    }
  })
}
