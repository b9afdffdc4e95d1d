// The whole install with the real 7-Zip into a temporary machine: progress, the finished page,
// the files, the uninstall entry, the links, the events, "Open", installing again, and a
// damaged payload. Installing ends every "Velmora.exe" it can see, so CTest runs this suite in
// a PID namespace of its own.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, symlinkSync, unlinkSync, writeFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { exitOf, freePort, startXServer, waitFor, within } from '../../../../tools/e2e/desktop.js'
import { connectLauncherPage, evaluateInPage } from '../../../../launcher/tests/e2e/harness.js'
import { DEMO_SIGN_KEY, signIsValid, startReportService } from '../../../../tools/devservices/report-service.js'
import { Installer, holdExtraction, installerBinary, layout, makeMachine, processesNamed, readHive, startInstall, uninstallKey } from '../installer.js'

const REPORT_PORT = 18630 // the build's demo event-report address, private to this network namespace

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 300000

let x
let service
before(async () => {
  x = await startXServer({ windowManager: true })
  service = await startReportService({ port: REPORT_PORT })
}, { timeout: 60000 })
after(async () => {
  await service?.close()
  x?.stop()
})

const control = async (path, init) => (await fetch(`${service.url}/__control/${path}`, init)).json()

async function resetService() {
  await control('reset', { method: 'POST' })
}

// Every event the service received, in order, as [event_id, event_content, signature good].
async function receivedEvents() {
  const batches = await control('batches')
  return batches.flatMap((b) => (b.events ?? []).map((e, i) => [e.event_id, e.event_content, b.valid[i]]))
}

// A program that stands in for a running launcher: a copy of sleep named "Velmora.exe".
function startStandIn(folder) {
  mkdirSync(folder, { recursive: true })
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
  await resetService()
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
      assert.ok(!installer.uploadedEvents().some(([id]) => id === '16-005'), 'no close event during the install')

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

      // The events, in order, each signed as the service expects. The reporter sends one batch
      // at a time and the rest only with a later event, so the service holds the first batch
      // (at least "16-002") and the device-id report; the debug output shows every record.
      const records = installer.uploadedRecords()
      const progress = [...installer.log.matchAll(/Install Progress: (\d+)/g)].map((m) => Number(m[1]))
      assert.equal(progress[0], 5)
      assert.equal(progress.at(-1), 100)
      assert.ok(progress.every((value, i) => i === 0 || value >= progress[i - 1]), `${progress}`)
      // 7-Zip shows the percentages that its timer meets; every 20, 40, 60, 80 and 100 among
      // them is an event, repeats included.
      const marks = progress.filter((value) => value >= 20 && value % 20 === 0)
      assert.deepEqual(
        records.map((r) => [r.event_id, r.event_content]),
        [
          ['16-002', 'click_install'],
          ...marks.map((value) => ['16-003', `install_progress_${value}%`]),
          ['16-004', 'download_completed_1.0.19'],
        ],
      )
      assert.ok(records.every((r) => signIsValid(r, DEMO_SIGN_KEY)), 'every record is signed with the key')
      const received = await waitFor('the first batch at the service', async () => {
        const events = await receivedEvents()
        return events.length > 0 && events
      })
      assert.deepEqual(received[0].slice(0, 2), ['16-002', 'click_install'])
      assert.ok(received.every(([, , valid]) => valid === true), JSON.stringify(received))
      const deviceIds = await control('deviceids')
      assert.equal(deviceIds.length, 1)
      assert.equal(deviceIds[0].valid, true)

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

const spoils = {
  // The payload's launcher entry gets damaged data: 7-Zip reports errors and a failing exit code.
  'a damaged payload': (program) => {
    const header = placesOf(program, Buffer.from('PK\x03\x04', 'latin1')).find(
      (at) => program.toString('latin1', at + 30, at + 41) === 'Velmora.exe',
    )
    assert.ok(header !== undefined, 'the payload is in the program')
    for (let i = 0; i < 4096; i += 1) program[header + 200 + i] ^= 0x5a
  },
  // The carried 7-Zip program is no program any more: it cannot be started at all.
  '7-Zip that cannot start': (program) => {
    const carried = placesOf(program, Buffer.from('\x7fELF', 'latin1'), 1)
    assert.ok(carried.length >= 2, 'the 7-Zip files are in the program')
    for (const at of carried) program.write('JUNK', at, 'latin1')
  },
}

for (const [damage, spoil] of Object.entries(spoils)) {
  test(`${damage} returns the window to the first page with a prompt of the reason`, { timeout: TIMEOUT }, async () => {
    const machine = makeMachine()
    await resetService()
    const installer = Installer.start({ display: x.display, machine, program: spoiledInstaller(machine.root, spoil) })
    try {
      await withFailureLog([installer], async () => {
        await installer.mainWindow(420)
        await startInstall(installer)
        const prompt = await installer.promptButtons()
        assert.match(installer.log, /stopInstall: The files could not be installed\./)
        await installer.clickAt(prompt.window, prompt.confirm)
        await waitFor('the first page again', () => installer.firstPageNow().then(() => true, () => false), {
          timeout: 60000,
        })
        assert.doesNotMatch(installer.log, / is file/)
        assert.ok(installer.running)
        assert.equal(readHive(machine)[uninstallKey]?.length ?? 0, 0)
        assert.ok(!existsSync(join(machine.desktop, 'Velmora.lnk')))
        assert.ok(!installer.uploadedEvents().some(([id]) => id === '16-004'))
        // A 7-Zip that cannot start cannot list the payload either; a damaged payload has its
        // 7-Zip's own words in the log.
        assert.equal(/decompress params:/.test(installer.log), !damage.startsWith('7-Zip'))
        const target = join(machine.programFiles, 'Velmora')
        assert.deepEqual(existsSync(target) ? readdirSync(target) : [], [], 'nothing half-extracted is left')
        assert.equal(/onUnzipError: "ERROR/.test(installer.log), !damage.startsWith('7-Zip'))
      })
    } finally {
      await installer.stop()
      machine.remove()
    }
  })
}
