// The player's package flow in the real window against the local services: offer, install
// dialog, download with progress, extraction, game start, update, and the two failure dialogs.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { randomBytes } from 'node:crypto'
import { copyFileSync, existsSync, mkdirSync, mkdtempSync } from 'node:fs'
import { readFileSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { recordFor, startAll } from '../../../../tools/devservices/devservices.js'
import { Launcher, freePort, launcherBinary, makeSandbox, onShellReady, run, startXServer, waitFor } from '../harness.js'

const here = dirname(fileURLToPath(import.meta.url))
const standinGame =
  process.env.VELMORA_STANDIN_GAME ?? join(dirname(dirname(launcherBinary)), 'tools/standin-game/Velmora.exe')

// Channel 5013 follows the system language, so these settings give the en_us texts.
const CHANNEL = '5013'
const ENGLISH = { LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', LANG: 'en_US.UTF-8' }
const TEXT = {
  download: 'Download',
  update: 'Update',
  start: 'Start',
  inGame: 'In Game',
  downloading: 'Downloading…',
  extracting: 'Loading…',
  retry: 'Retry',
  downloadFailed: 'File downloading error, please try again.',
  extractFailed: 'File extracting error, please try again.',
  clearAsk: 'Game resources will be cleared. Download again when entering the game.',
  cleared: 'Clear complete',
  network: 'Unstable network. Please check your network or try again later.',
}
const DOWNLOAD_SECONDS = 3
const CHUNKS = 6
const LONG = { timeout: 180000 }

let x
before(async () => {
  x = await startXServer()
})
after(() => x.stop())

// Clean-ups of one test, run last first.
function scope(t) {
  const steps = []
  t.after(async () => {
    for (const step of steps.reverse()) await step()
  })
  return (step) => steps.push(step)
}

function tempFolder(defer, prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix))
  defer(() => rmSync(folder, { recursive: true, force: true }))
  return folder
}

// A game package as the game client folder holds it: the stand-in game, its settings, a data
// file of random bytes and a file naming the version.
async function buildPackage(root, version) {
  const tree = mkdtempSync(join(tmpdir(), 'velmora-package-'))
  try {
    mkdirSync(join(tree, 'Velmora_Data/StreamingAssets'), { recursive: true })
    copyFileSync(standinGame, join(tree, 'Velmora.exe'))
    writeFileSync(join(tree, 'standin.txt'), 'exit_code=0\nsleep_ms=0\n')
    writeFileSync(join(tree, 'Velmora_Data/StreamingAssets/bundle.assets'), randomBytes(300 * 1024))
    writeFileSync(join(tree, 'version.txt'), version)
    await run('zip', ['-qr', join(root, `${version}.zip`), '.'], { cwd: tree, timeout: 120000 })
  } finally {
    rmSync(tree, { recursive: true, force: true })
  }
  return `${version}.zip`
}

// Version service offering `file` and a package server slowed so the download takes seconds.
async function serve(defer, root, file, version) {
  const rate = Math.ceil(statSync(join(root, file)).size / CHUNKS / DOWNLOAD_SECONDS)
  const services = await startAll({ root, package: file, version, versionPort: 0, packagePort: 0, rate })
  defer(() => services.packageServer.close())
  defer(() => services.versionService.close())
  return services
}

// One test's sandbox, a folder with a package per version, and the services offering the first.
async function prepare(t, versions = ['1.2.0']) {
  const defer = scope(t)
  const sandbox = makeSandbox()
  defer(() => sandbox.remove())
  const packages = tempFolder(defer, 'velmora-packages-')
  const files = []
  for (const version of versions) files.push(await buildPackage(packages, version))
  const services = await serve(defer, packages, files[0], versions[0])
  return { defer, sandbox, packages, files, ...services }
}

async function control(service, path, body, method = 'POST') {
  const reply = await fetch(`${service.url}/__control/${path}`, { method, body: body && JSON.stringify(body) })
  assert.equal(reply.status, 200, `${method} ${path}`)
  return reply.json()
}

const stateFile = (sandbox) => join(sandbox.base, 'Caches', 'launcher_state.ron')
const readState = (sandbox) => readFileSync(stateFile(sandbox), 'utf8')
const gameFolder = (sandbox) => join(sandbox.base, 'GameClient', 'Velmora')

// The stored launcher state, pointing the launcher at our version service.
function writeState(sandbox, server, version = null) {
  const lines = [
    '(',
    '    name: "Velmora",',
    `    channel: "${CHANNEL}",`,
    `    server: "${server}",`,
    '    directory: "",',
    `    version: ${version === null ? 'None' : `Some("${version}")`},`,
    '    env_vars: "",',
    ')',
  ]
  mkdirSync(dirname(stateFile(sandbox)), { recursive: true })
  writeFileSync(stateFile(sandbox), lines.join('\r\n'))
}

// Keeps every text the start button, the progress line and the error dialog show, and the
// launcher's events, in window.seen.
const RECORDER = `(() => {
  const seen = { button: [], line: [], error: [], events: [] }
  const keep = (list, text) => text !== undefined && list[list.length - 1] !== text && list.push(text)
  const text = (selector) => document.querySelector(selector)?.textContent.trim()
  const look = () => {
    keep(seen.button, text('.start-button'))
    keep(seen.line, text('.progress-area .main-line'))
    keep(seen.error, text('.error-dialog .error-text'))
  }
  new MutationObserver(look).observe(document.documentElement, { subtree: true, childList: true, characterData: true })
  look()
  for (const name of ['debugWeb', 'closeGame']) {
    window.velmoraShell.listen(name, ({ payload }) => seen.events.push({ name, message: payload?.message }))
  }
  window.seen = seen
  return true
})()`

async function launch(defer, sandbox, env = {}) {
  const launcher = await Launcher.start({ display: x.display, sandbox, env: { ...ENGLISH, ...env } })
  defer(() => launcher.stop())
  await launcher.connect()
  await launcher.evaluate(RECORDER)
  return launcher
}

// Ends the launcher the way a player does, so the page's storage reaches the disk.
async function quit(launcher) {
  await launcher.evaluate('setTimeout(() => window.velmoraShell.close()), true')
  assert.deepEqual(await launcher.exited, { code: 0, signal: null })
}

const seen = (launcher) => launcher.evaluate('window.seen')
const shown = (launcher, selector) => launcher.evaluate(`!!document.querySelector(${JSON.stringify(selector)})`)
const textOf = (launcher, selector) =>
  launcher.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? null`)

// Waits until the start button shows `text` and takes clicks.
function buttonReady(launcher, text, timeout = 30000) {
  const probe = `(() => {
    const button = document.querySelector('.start-button')
    return button?.textContent.trim() === ${JSON.stringify(text)} && !button.classList.contains('noclick')
  })()`
  return waitFor(`the start button "${text}"`, () => launcher.evaluate(probe), { timeout })
}

const percentIn = (line) => Number(/^Download game resources (\d+(?:\.\d+)?)% \(/.exec(line ?? '')?.[1] ?? NaN)

// True when `expected` appears within `list` in this order, other entries between allowed.
function inOrder(list, expected) {
  let next = 0
  for (const entry of list) if (entry === expected[next]) next += 1
  return next === expected.length
}

async function openInstallDialog(launcher) {
  await launcher.click('.start-button')
  await waitFor('the install dialog', () => shown(launcher, '.install-dialog'))
}

// From a started download to "Start": a screenshot while the progress line moves, one at the end.
async function followDownload(launcher, name) {
  // From the recorder, which keeps every reading, also one shown only between two looks.
  let lines = []
  const midway = (line) => percentIn(line) > 0 && percentIn(line) < 100
  await waitFor(() => `a download reading between 0 and 100 % (lines shown: ${lines.join(' | ')})`, async () => {
    lines = (await seen(launcher)).line
    return lines.some(midway)
  })
  await launcher.screenshot(`${name}-downloading`)
  await buttonReady(launcher, TEXT.start)
  await launcher.screenshot(`${name}-installed`)
}

test('a first start offers the package; installing it downloads, extracts and offers "Start"', LONG, async (t) => {
  const { defer, sandbox, packages, files, versionService, packageServer } = await prepare(t)
  const [file] = files
  writeState(sandbox, versionService.url)
  const launcher = await launch(defer, sandbox)

  await buttonReady(launcher, TEXT.download)
  assert.equal(await textOf(launcher, '.version'), 'Game Version 1.2.0')
  assert.equal(await textOf(launcher, '.install-path .path'), sandbox.base)
  const record = await recordFor(packages, file, '1.2.0', packageServer.url)
  assert.deepEqual(JSON.parse(await launcher.evaluate('localStorage.getItem("initInfo")')), {
    version: '1.2.0',
    download_url: record.url,
    md5: record.xxh64,
    size: record.size,
  })
  await launcher.screenshot('first-start-offer')

  await openInstallDialog(launcher)
  assert.equal(await textOf(launcher, '.install-dialog .package-size'), `${Number((record.size / 1024).toFixed(2))}KB`)
  await launcher.screenshot('first-start-install-dialog')
  await launcher.click('.install-dialog .install')
  await followDownload(launcher, 'first-start')

  const { button, line } = await seen(launcher)
  assert.ok(inOrder(button, [TEXT.download, TEXT.downloading, TEXT.extracting, TEXT.start]), button.join(' | '))
  const percents = line.map(percentIn).filter((p) => !Number.isNaN(p))
  assert.ok(new Set(percents).size >= 2, `progress readings: ${line.join(' | ')}`)
  assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'the progress never goes back')
  assert.ok(line.some((l) => l.startsWith('Extracting…')), `extraction line: ${line.join(' | ')}`)
  assert.equal(await shown(launcher, '.progress-area .main-line'), false, 'the progress lines are gone')
  assert.equal(await shown(launcher, '.install-path'), false)

  assert.match(readState(sandbox), /\r\n {4}version: Some\("1\.2\.0"\),\r\n/)
  assert.equal(readFileSync(join(gameFolder(sandbox), 'version.txt'), 'utf8'), '1.2.0')
  assert.ok(statSync(join(gameFolder(sandbox), 'Velmora.exe')).mode & 0o100, 'the game stays executable')
  assert.equal(existsSync(join(sandbox.base, 'Caches', 'Download', '1.2.0.zip')), false, 'the package is removed')
})

test('"Start" runs the game with the window minimised, and the window comes back at its end', LONG, async (t) => {
  const { defer, sandbox, versionService } = await prepare(t)
  // Version 1.2.0 is installed already, so the service's offer is up to date.
  mkdirSync(gameFolder(sandbox), { recursive: true })
  copyFileSync(standinGame, join(gameFolder(sandbox), 'Velmora.exe'))
  writeFileSync(join(gameFolder(sandbox), 'standin.txt'), 'exit_code=0\nsleep_ms=6000\n')
  writeState(sandbox, versionService.url, '1.2.0')
  const launcher = await launch(defer, sandbox)
  const minimised = () => launcher.evaluate('window.velmoraShell.isMinimized()')

  await buttonReady(launcher, TEXT.start)
  await launcher.click('.start-button')
  await waitFor('the game running', async () => (await textOf(launcher, '.start-button')) === TEXT.inGame)
  await launcher.screenshot('game-running')
  await waitFor('the window minimised', minimised, { timeout: 10000 })
  assert.equal(await textOf(launcher, '.start-button'), TEXT.inGame, 'minimised while the game runs')

  await buttonReady(launcher, TEXT.start, 20000)
  await waitFor('the window back', async () => !(await minimised()))
  await launcher.screenshot('game-ended')
  const { events } = await seen(launcher)
  assert.deepEqual(events.filter((e) => e.name === 'closeGame'), [{ name: 'closeGame', message: 'closeGame' }])
  const log = sandbox.readLog()
  assert.ok(log.includes(`the playing process message: started in ${gameFolder(sandbox)} with -LAUNCHER`), log)
  assert.match(log, /the launcher playing exit code: /)
})

test('a restart that is offered a newer version shows "Update", and one click installs it', LONG, async (t) => {
  const { defer, sandbox, packages, files, versionService, packageServer } = await prepare(t, ['1.2.0', '1.3.0'])
  writeState(sandbox, versionService.url)

  const firstRun = await launch(defer, sandbox)
  await buttonReady(firstRun, TEXT.download)
  await openInstallDialog(firstRun)
  await firstRun.click('.install-dialog .install')
  await followDownload(firstRun, 'update-first-run')
  await quit(firstRun)

  await control(versionService, 'config', { data: await recordFor(packages, files[1], '1.3.0', packageServer.url) })
  const launcher = await launch(defer, sandbox)
  await buttonReady(launcher, TEXT.update)
  assert.equal(await textOf(launcher, '.version'), 'Game Version 1.3.0')
  assert.equal(await shown(launcher, '.install-path'), false)
  await launcher.screenshot('update-offered')

  await launcher.click('.start-button')
  await waitFor('the download of 1.3.0', async () => (await seen(launcher)).button.includes(TEXT.downloading))
  assert.equal(await shown(launcher, '.install-dialog'), false, 'an update needs no install dialog')
  await followDownload(launcher, 'update')
  assert.match(readState(sandbox), /\r\n {4}version: Some\("1\.3\.0"\),\r\n/)
  assert.equal(readFileSync(join(gameFolder(sandbox), 'version.txt'), 'utf8'), '1.3.0')
})

test('a package server answering 503 gives the download error dialog and "Retry"', LONG, async (t) => {
  const { defer, sandbox, versionService, packageServer } = await prepare(t)
  await control(packageServer, 'faults', { kind: 'status', status: 503 })
  writeState(sandbox, versionService.url)
  const launcher = await launch(defer, sandbox)

  await buttonReady(launcher, TEXT.download)
  await openInstallDialog(launcher)
  await launcher.click('.install-dialog .install')
  await buttonReady(launcher, TEXT.retry)
  assert.equal(await textOf(launcher, '.error-dialog .error-text'), TEXT.downloadFailed)
  assert.equal(await shown(launcher, '.progress-area .bar'), false, 'the progress bar is hidden')
  await launcher.screenshot('server-503-error')
  const { error, events } = await seen(launcher)
  assert.deepEqual(error, [TEXT.downloadFailed], 'a refusing server is no network failure')
  const reports = events.filter((e) => e.name === 'debugWeb')
  assert.ok(reports.some((e) => e.message.includes('503 Service Unavailable')), JSON.stringify(reports))
  const gets = (await control(packageServer, 'requests', undefined, 'GET')).filter((r) => r.method === 'GET')
  assert.ok(gets.length > 0 && gets.every((r) => r.status === 503), JSON.stringify(gets))

  // Once the dialog is closed, "Retry" asks the version service again.
  await launcher.click('.error-dialog .btn-dark')
  await waitFor('the error dialog closed', async () => !(await shown(launcher, '.error-dialog')))
  await control(packageServer, 'faults', undefined, 'DELETE')
  await launcher.click('.start-button')
  await buttonReady(launcher, TEXT.download)
  await launcher.screenshot('server-503-retried')
})

async function closeErrorDialog(launcher) {
  await launcher.click('.error-dialog .btn-dark')
  await waitFor('the error dialog closed', async () => !(await shown(launcher, '.error-dialog')))
}

const unpackFailures = async (launcher) =>
  (await seen(launcher)).events.filter((e) => e.name === 'debugWeb' && e.message === '解压出错').length

test('a package that cannot be unpacked offers "Retry"; a clear removes it and a new download installs', LONG, async (t) => {
  const { defer, sandbox, packages, files, versionService, packageServer } = await prepare(t)
  const [file] = files
  // Cut short, the archive still matches the hash offered for it but has no directory to read.
  const intact = readFileSync(join(packages, file))
  truncateSync(join(packages, file), intact.length >> 1)
  await control(versionService, 'config', { data: await recordFor(packages, file, '1.2.0', packageServer.url) })
  writeState(sandbox, versionService.url)
  const launcher = await launch(defer, sandbox)
  const dialogText = () => textOf(launcher, '.error-dialog .error-text')

  await buttonReady(launcher, TEXT.download)
  await openInstallDialog(launcher)
  await launcher.click('.install-dialog .install')
  await waitFor('the extraction error', async () => (await dialogText()) === TEXT.extractFailed)
  await closeErrorDialog(launcher)
  await buttonReady(launcher, TEXT.retry)
  assert.equal(await shown(launcher, '.progress-area .main-line'), false, 'the progress lines are hidden')
  assert.equal(await shown(launcher, '.progress-area .bar'), false, 'the progress bar is hidden')
  await launcher.screenshot('extraction-failed')

  // "Retry" unpacks the same package again.
  await launcher.click('.start-button')
  await waitFor('the second extraction error', async () => (await unpackFailures(launcher)) === 2)
  await waitFor('the error dialog', () => shown(launcher, '.error-dialog'))
  assert.equal(await dialogText(), TEXT.extractFailed)
  await closeErrorDialog(launcher)
  await buttonReady(launcher, TEXT.retry)

  // The settings may change the install path meanwhile.
  await launcher.click('.bar-btn.settings')
  await waitFor('the settings', () => shown(launcher, '.overlay.settings .tab'))
  await launcher.click('.overlay.settings .tab:nth-child(2)')
  await waitFor('the install path tab', () => shown(launcher, '.overlay.settings .change'))
  assert.equal(await shown(launcher, '.overlay.settings .change.locked'), false, 'Change is not locked')
  await launcher.click('.overlay.settings .cancel')
  await waitFor('the settings closed', async () => !(await shown(launcher, '.overlay.settings')))

  // The clear is not refused; once done, the package is gone and the next check offers a download.
  writeFileSync(join(packages, file), intact)
  await control(versionService, 'config', { data: await recordFor(packages, file, '1.2.0', packageServer.url) })
  await launcher.click('.bar-btn.menu')
  await waitFor('the menu', () => shown(launcher, '.clear-entry'))
  await launcher.click('.clear-entry')
  await waitFor('the clear question', async () => (await textOf(launcher, '.clear-text')) === TEXT.clearAsk)
  await launcher.click('.clear-dialog .confirm')
  await waitFor('the clear done', async () => (await textOf(launcher, '.clear-text')) === TEXT.cleared)
  await launcher.click('.clear-dialog .confirm')
  await buttonReady(launcher, TEXT.download)
  assert.equal(existsSync(join(sandbox.base, 'Caches', 'Download', file)), false, 'the damaged package is removed')

  await openInstallDialog(launcher)
  const linesBefore = (await seen(launcher)).line.length
  await launcher.click('.install-dialog .install')
  await followDownload(launcher, 'extraction-failed-downloaded-again')
  const newLines = (await seen(launcher)).line.slice(linesBefore)
  assert.equal(newLines[0], 'Download game resources 0% (0/0)', `no figure of the attempt before: ${newLines.join(' | ')}`)
  assert.equal(readFileSync(join(gameFolder(sandbox), 'version.txt'), 'utf8'), '1.2.0')
  assert.equal(await unpackFailures(launcher), 2)
})

// The font faces that the browser drew the text of the first element matching `selector` with.
async function facesOf(launcher, selector) {
  const { DOM, CSS } = launcher.cdp
  await DOM.enable()
  await CSS.enable()
  const { root } = await DOM.getDocument()
  const { nodeId } = await DOM.querySelector({ nodeId: root.nodeId, selector })
  const { fonts } = await CSS.getPlatformFontsForNode({ nodeId })
  return fonts.map((font) => font.familyName)
}

test('a bare LANGUAGE=ja gives the Japanese texts, drawn with the Japanese face', LONG, async (t) => {
  const { defer, sandbox, versionService } = await prepare(t)
  writeState(sandbox, versionService.url)
  const launcher = await launch(defer, sandbox, { LANGUAGE: 'ja' })

  await buttonReady(launcher, 'ダウンロード')
  assert.equal(await launcher.evaluate('document.documentElement.lang'), 'ja')
  assert.equal(await textOf(launcher, '.install-path .path-link'), 'インストール先を変更')
  assert.deepEqual(await facesOf(launcher, '.install-path .path-link'), ['Noto Sans CJK JP'])
  await openInstallDialog(launcher)
  const fontOf = (selector) => launcher.evaluate(`getComputedStyle(document.querySelector('${selector}')).fontFamily`)
  assert.equal(await fontOf('.install-dialog .path'), await fontOf('body'), 'the path field uses the page font')
  await launcher.screenshot('japanese-install-dialog')
})

// Every wait of a second or more shortened a thousandfold, so all retries fit into seconds.
async function quickWaits(defer) {
  const library = join(tempFolder(defer, 'velmora-shim-'), 'quick_waits.so')
  await run('cc', ['-shared', '-fPIC', '-O2', '-o', library, join(here, '../shims/quick_waits.c'), '-ldl'], {
    timeout: 120000,
  })
  return library
}

// Holds the launcher's answers to start_download_package until window.releaseDownloadAnswer().
const HOLD_DOWNLOAD_ANSWER = onShellReady(`(shell) => {
  const invoke = shell.invoke
  const connect = shell.replied.connect
  const ids = new Set()
  const held = []
  shell.invoke = (...call) => {
    if (call[1] === 'start_download_package') ids.add(call[0])
    return invoke.apply(shell, call)
  }
  shell.replied.connect = (handler) =>
    connect.call(shell.replied, (id, ...answer) =>
      ids.has(id) ? held.push(() => handler(id, ...answer)) : handler(id, ...answer))
  window.downloadAnswerHeld = () => held.length > 0
  window.releaseDownloadAnswer = () => held.splice(0).forEach((answer) => answer())
}`)

async function holdDownloadAnswer(launcher) {
  await launcher.cdp.Page.addScriptToEvaluateOnNewDocument({ source: HOLD_DOWNLOAD_ANSWER })
  await launcher.cdp.Page.reload()
  const ready = 'typeof window.releaseDownloadAnswer === "function" && !!document.querySelector(".start-button")'
  await waitFor('the reloaded page', () => launcher.evaluate(ready))
  await launcher.evaluate(RECORDER)
}

test('an unreachable package server gives the network dialog after the last retry', LONG, async (t) => {
  const { defer, sandbox, packages, files, versionService, packageServer } = await prepare(t)
  const [file] = files
  const record = await recordFor(packages, file, '1.2.0', packageServer.url)
  await control(versionService, 'config', { data: { ...record, url: `http://127.0.0.1:${await freePort()}/${file}` } })
  writeState(sandbox, versionService.url)
  const launcher = await launch(defer, sandbox, { LD_PRELOAD: await quickWaits(defer) })
  await holdDownloadAnswer(launcher)

  await buttonReady(launcher, TEXT.download)
  await openInstallDialog(launcher)
  await launcher.click('.install-dialog .install')
  // The launcher sends "debugWeb" before it rejects the download: the network dialog comes first.
  const dialogText = () => textOf(launcher, '.error-dialog .error-text')
  await waitFor('the network dialog', async () => (await dialogText()) === TEXT.network, { timeout: 60000 })
  await buttonReady(launcher, TEXT.retry)
  assert.equal(await shown(launcher, '.progress-area .bar'), false, 'the progress bar is hidden')
  await launcher.screenshot('network-error')
  const reports = (await seen(launcher)).events.filter((e) => e.name === 'debugWeb')
  assert.equal(reports.length, 1, JSON.stringify(reports))
  assert.match(reports[0].message, /^Network error: /)

  // The rejection that follows is the later report, so its text stays.
  await waitFor('the held download answer', () => launcher.evaluate('window.downloadAnswerHeld()'))
  await launcher.evaluate('window.releaseDownloadAnswer()')
  await waitFor('the download error', async () => (await dialogText()) === TEXT.downloadFailed)
  await buttonReady(launcher, TEXT.retry)
  await launcher.screenshot('network-error-then-rejection')
  assert.deepEqual((await seen(launcher)).error, [TEXT.network, TEXT.downloadFailed])
  const log = sandbox.readLog()
  assert.equal(log.match(/\]  some error NetError\(/g)?.length, 11, 'the first attempt and ten retries')
  assert.equal(log.match(/download encounter some error /g)?.length, 1)
})
