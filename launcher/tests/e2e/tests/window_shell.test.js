import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { dirname } from 'node:path'
import {
  Launcher,
  chooseTrayItem,
  doubleClickTrayIcon,
  makeSandbox,
  onShellReady,
  sleep,
  startTray,
  startXServer,
  waitFor,
} from '../harness.js'

let x
before(async () => {
  x = await startXServer()
})
after(() => x.stop())

async function launch(t, { sandboxOptions, ...options } = {}) {
  const sandbox = makeSandbox(sandboxOptions)
  const launcher = await Launcher.start({ display: x.display, sandbox, ...options })
  t.after(async () => {
    await launcher.stop()
    sandbox.remove()
  })
  await launcher.connect()
  return { launcher, sandbox }
}

const shownWindows = async (launcher) => (await launcher.window()).filter((w) => w.viewable)

const logLine = String.raw`\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} DEBUG src/[\w/]+\.cpp:\d+\] `
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

test('a first start with a fresh data folder logs its start-up and shows "main" centred', async (t) => {
  const { launcher, sandbox } = await launch(t, { sandboxOptions: { installBase: false, copyProgram: true } })
  const [main] = await waitFor('window "main" shown', () => shownWindows(launcher).then((w) => w.length && w))
  assert.deepEqual(
    { width: main.width, height: main.height, x: main.x, y: main.y },
    { width: 1070, height: 640, x: 105, y: 80 },
  )
  const appFolder = dirname(sandbox.program)
  assert.equal(readFileSync(`${sandbox.roaming}/elauncher/.install_path.txt`, 'utf8'), appFolder)
  const log = sandbox.readLog()
  assert.match(
    log,
    new RegExp(`^${logLine}the current base directory of the execution: Ok\\("${escapeRegExp(sandbox.root)}"\\)\\n`),
  )
  assert.match(log, new RegExp(`${logLine}get the save state file failed .*launcher_state\\.ron`))
  assert.equal(await launcher.evaluate('document.title'), 'Velmora')
  await launcher.screenshot('first-start')
})

test('page calls reach the commands and come back as the commands answer', async (t) => {
  const { launcher } = await launch(t, {
    env: { LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', LANG: 'ja_JP.UTF-8' },
  })
  assert.deepEqual(await launcher.invoke('get_lang'), { ok: true, value: { channel: '5028', lang: 'ja-JP' } })
  assert.deepEqual(await launcher.invoke('installed'), { ok: true, value: false })
  const progress = await launcher.invoke('get_download_progress')
  assert.equal(progress.ok, true)
  assert.equal(
    progress.value,
    '{"progress":1.0,"speed":"0 B/s","downloaded_size":"0 B","total_size":"0 B","remain_time":"0 seconds"}',
  )
  assert.deepEqual(await launcher.invoke('Get_lang'), { ok: false, value: 'command Get_lang not found' })
  assert.deepEqual(await launcher.invoke('write_config_path', {}), {
    ok: false,
    value:
      'invalid args `content` for command `write_config_path`: command write_config_path missing required key content',
  })
})

// Holds the page's close_splashscreen call until the test releases it.
const holdSplash = onShellReady(`(shell) => {
  const invoke = shell.invoke
  const held = []
  window.splashCallHeld = () => held.length > 0
  window.releaseSplash = () => held.splice(0).forEach((call) => invoke.apply(shell, call))
  shell.invoke = (...call) => (call[1] === 'close_splashscreen' ? held.push(call) : invoke.apply(shell, call))
}`)

test('"main" stays hidden until the page calls close_splashscreen', async (t) => {
  const { launcher } = await launch(t)
  await waitFor('window "main" shown', () => shownWindows(launcher).then((w) => w.length))
  await launcher.evaluate('window.velmoraShell.hide()')
  await waitFor('window "main" hidden', () => shownWindows(launcher).then((w) => w.length === 0))
  await launcher.cdp.Page.addScriptToEvaluateOnNewDocument({ source: holdSplash })
  await launcher.cdp.Page.reload()
  await waitFor('the page\'s close_splashscreen call', () =>
    launcher.evaluate('typeof window.splashCallHeld === "function" && window.splashCallHeld()'),
  )
  await sleep(1500)
  assert.equal((await shownWindows(launcher)).length, 0, 'nothing but close_splashscreen shows "main"')
  await launcher.evaluate('window.releaseSplash()')
  await waitFor('window "main" shown', () => shownWindows(launcher).then((w) => w.length === 1))
})

test('a second start hands its arguments to the first, logs its start-up and ends with 0', async (t) => {
  const { launcher, sandbox } = await launch(t)
  await waitFor('window "main" shown', () => shownWindows(launcher).then((w) => w.length))
  const second = await Launcher.start({ display: x.display, sandbox, args: ['a', 'b'] })
  assert.deepEqual(await second.exited, { code: 0, signal: null })
  const expected = `Velmora, ["${sandbox.program}", "a", "b"], ${sandbox.root}\n`
  await waitFor('the second start reported', () => launcher.stdout.includes(expected))
  const starts = sandbox.readLog().match(/the current base directory of the execution/g)
  assert.equal(starts.length, 2)
  assert.equal((await launcher.window()).length, 1)
})

test('the tray: double click and "Show" bring "main" back, "Quit" ends the launcher with 0', async (t) => {
  const tray = await startTray(x.display)
  t.after(() => tray.stop())
  const { launcher } = await launch(t)
  await waitFor('window "main" shown', () => shownWindows(launcher).then((w) => w.length))
  const hideMain = async () => {
    await launcher.evaluate('window.velmoraShell.hide()')
    await waitFor('window "main" hidden', () => shownWindows(launcher).then((w) => w.length === 0))
  }

  await hideMain()
  await chooseTrayItem(x.display, 'Show')
  await waitFor('"Show" shows "main"', () => shownWindows(launcher).then((w) => w.length === 1))

  await hideMain()
  await doubleClickTrayIcon(x.display)
  await waitFor('a double click shows "main"', () => shownWindows(launcher).then((w) => w.length === 1))
  assert.match(launcher.stdout, /system tray received a double click\n/)

  await chooseTrayItem(x.display, 'Quit')
  assert.deepEqual(await launcher.exited, { code: 0, signal: null })
})

// The page's frame events from a navigation to `url` being asked for until the frame stops
// loading; a navigation that went ahead has committed (Page.frameNavigated) by then.
function frameEventsUntilStopped(launcher, url) {
  return new Promise((resolve) => {
    const events = []
    const listener = (message) => {
      if (!message.method.startsWith('Page.frame')) return
      if (message.method === 'Page.frameRequestedNavigation' && message.params.url === url) events.push(message)
      else if (events.length) events.push(message)
      if (events.length && message.method === 'Page.frameStoppedLoading') {
        launcher.cdp.removeListener('event', listener)
        resolve(events)
      }
    }
    launcher.cdp.on('event', listener)
  })
}

test('the window stays on the launcher origin and survives malformed calls', async (t) => {
  const { launcher } = await launch(t)
  const elsewhere = 'https://127.0.0.1:9/elsewhere'
  const navigation = frameEventsUntilStopped(launcher, elsewhere)
  await launcher.evaluate(`location.href = ${JSON.stringify(elsewhere)}; true`)
  const events = await navigation
  assert.deepEqual(events.filter((e) => e.method === 'Page.frameNavigated'), [], 'the page went elsewhere')
  assert.match(await launcher.evaluate('location.href'), /^velmora:\/\/app\/index\.html/)

  // Straight onto the channel, past the page's shell module: arguments that are not JSON.
  const answer = await launcher.evaluate(`new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const shell = channel.objects.shell
      shell.replied.connect((id, ok, value) => { if (id === 424242) resolve({ ok, value }) })
      shell.invoke(424242, 'write_config_path', '{"content": ')
    })
  })`)
  assert.deepEqual(answer, {
    ok: false,
    value: JSON.stringify(
      'invalid args `content` for command `write_config_path`: command write_config_path missing required key content',
    ),
  })
  // That second channel took the transport over; a fresh page gets its own again. The mark tells
  // the old page, which answers until the reload has replaced it, from the new one.
  await launcher.evaluate('window.beforeReload = true')
  await launcher.cdp.Page.reload()
  await waitFor('the reloaded page', () =>
    launcher
      .evaluate('!window.beforeReload && typeof window.velmoraShell === "object"')
      .catch(() => false), // no page to ask in the moment between the two
  )
  assert.deepEqual(await launcher.invoke('get_channel'), { ok: true, value: '5028' })
})
