// Runs the real launcher in its own X server and drives its page over the DevTools protocol.
import { spawn } from 'node:child_process'
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, chmodSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import CDP from 'chrome-remote-interface'
import { click, exitOf, freePort, waitFor, windowsNamed, xEnv } from '../../../tools/e2e/desktop.js'

export { click, freePort, run, sleep, startXServer, waitFor } from '../../../tools/e2e/desktop.js'

const here = dirname(fileURLToPath(import.meta.url))
export const repoRoot = resolve(here, '../../..')
export const launcherBinary = process.env.VELMORA_BIN ?? join(repoRoot, 'build/bin/Velmora')
export const artifactsDir = process.env.VELMORA_E2E_ARTIFACTS ?? join(here, 'artifacts')
// Folders a launcher run owns: roaming data (XDG_CONFIG_HOME), runtime (the single-instance
// socket), the web view's storage (XDG_DATA_HOME, XDG_CACHE_HOME), install base, and optionally a
// copy of the program, named `programName`, so its own folder is fresh.
export function makeSandbox({ installBase = true, copyProgram = false, programName = 'Velmora' } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'velmora-e2e-'))
  const sandbox = {
    root,
    roaming: join(root, 'roaming'),
    runtime: join(root, 'runtime'),
    base: join(root, 'base'),
    webData: join(root, 'web-data'),
    webCache: join(root, 'web-cache'),
    program: launcherBinary,
  }
  mkdirSync(sandbox.runtime, { recursive: true })
  chmodSync(sandbox.runtime, 0o700)
  if (installBase) {
    mkdirSync(sandbox.base, { recursive: true })
    mkdirSync(join(sandbox.roaming, 'elauncher'), { recursive: true })
    writeFileSync(join(sandbox.roaming, 'elauncher', '.install_path.txt'), sandbox.base)
  }
  if (copyProgram) {
    mkdirSync(join(root, 'app'))
    sandbox.program = join(root, 'app', programName)
    writeFileSync(sandbox.program, readFileSync(launcherBinary), { mode: 0o755 })
  }
  sandbox.logFile = join(sandbox.roaming, 'elauncher', 'launcher.log')
  sandbox.readLog = () => (existsSync(sandbox.logFile) ? readFileSync(sandbox.logFile, 'utf8') : '')
  sandbox.remove = () => rmSync(root, { recursive: true, force: true })
  return sandbox
}

export class Launcher {
  static async start({ display, sandbox, args = [], env = {}, cwd } = {}) {
    const port = await freePort()
    const child = spawn(sandbox.program, args, {
      cwd: cwd ?? sandbox.root,
      env: {
        ...process.env,
        DISPLAY: display,
        XDG_CONFIG_HOME: sandbox.roaming,
        XDG_RUNTIME_DIR: sandbox.runtime,
        XDG_DATA_HOME: sandbox.webData,
        XDG_CACHE_HOME: sandbox.webCache,
        QTWEBENGINE_DISABLE_SANDBOX: '1',
        QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
        QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
        ...env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    const launcher = new Launcher(child, port, display)
    return launcher
  }

  constructor(child, port, display) {
    this.child = child
    this.port = port
    this.display = display
    this.stdout = ''
    this.stderr = ''
    child.stdout.on('data', (chunk) => (this.stdout += chunk))
    child.stderr.on('data', (chunk) => (this.stderr += chunk))
    this.exited = exitOf(child)
  }

  // Connects to the page of window "main" once it has loaded the front end.
  async connect() {
    this.cdp = await connectLauncherPage(this.port)
    return this
  }

  evaluate(expression) {
    return evaluateInPage(this.cdp, expression)
  }

  // A command through the page's own shell module: { ok, value }.
  invoke(command, args = {}) {
    return this.evaluate(
      `window.velmoraShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})` +
        '.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }))',
    )
  }

  // A real left click at the centre of the first element that matches `selector`.
  async click(selector) {
    const box = await this.evaluate(`(() => {
      const box = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect()
      return box && { x: box.x + box.width / 2, y: box.y + box.height / 2 }
    })()`)
    if (!box) throw new Error(`nothing on the page matches ${selector}`)
    await this.cdp.Input.dispatchMouseEvent({ type: 'mouseMoved', ...box })
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.cdp.Input.dispatchMouseEvent({ type, ...box, button: 'left', clickCount: 1 })
    }
  }

  // Window "main" as the X server sees it.
  window() {
    return windowState(this.display)
  }

  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true })
    const { data } = await this.cdp.Page.captureScreenshot({ format: 'png' })
    const file = join(artifactsDir, `${name}.png`)
    writeFileSync(file, Buffer.from(data, 'base64'))
    return file
  }

  async stop() {
    await this.cdp?.close().catch(() => {})
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGKILL')
    await this.exited
  }
}

// The DevTools connection to a launcher's page (remote debugging on `port`), once the page has
// loaded the front end and its shell module.
export async function connectLauncherPage(port) {
  const target = await waitFor('the launcher page', async () => {
    try {
      const targets = await CDP.List({ host: '127.0.0.1', port })
      return targets.find((t) => t.type === 'page' && t.url.startsWith('velmora://app/'))
    } catch {
      return undefined
    }
  })
  const cdp = await CDP({ host: '127.0.0.1', port, target })
  await cdp.Runtime.enable()
  await cdp.Page.enable()
  await waitFor('the page shell module', () => evaluateInPage(cdp, 'typeof window.velmoraShell === "object"'))
  return cdp
}

export async function evaluateInPage(cdp, expression) {
  const { result, exceptionDetails } = await cdp.Runtime.evaluate({
    expression,
    awaitPromise: true,
    returnByValue: true,
  })
  if (exceptionDetails) throw new Error(`page error: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`)
  return result.value
}

// Page source that runs `setup` (the text of a function taking the channel's "shell" object)
// once the page's web channel is up, before the page's own code sees it: the channel's
// constructor is wrapped before the page's scripts run. For Page.addScriptToEvaluateOnNewDocument.
export function onShellReady(setup) {
  return `(() => {
  let wrapped
  Object.defineProperty(window, 'QWebChannel', {
    configurable: true,
    get: () => wrapped,
    set(Real) {
      wrapped = function (transport, ready) {
        return new Real(transport, (channel) => {
          (${setup})(channel.objects.shell)
          ready(channel)
        })
      }
    },
  })
})()`
}

// Every X window named "Velmora" with its size, absolute position and map state, but for the
// tiny ones that no user sees.
export const velmoraWindows = async (display) => (await windowsNamed(display, 'Velmora')).filter((w) => w.width >= 10)

// Window "main": the launcher's one 1070 x 640 window.
export async function windowState(display) {
  return (await velmoraWindows(display)).filter((w) => w.width === 1070 && w.height === 640)
}

// A system tray for the X server, so the launcher's tray icon has somewhere to live. Resolves once
// the tray's panel is on screen: trayer owns the tray selection before it maps the panel.
export async function startTray(display) {
  const tray = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32',
    '--SetDockType', 'true', '--transparent', 'false', '--expand', 'false'], { env: xEnv(display), stdio: 'ignore' })
  const stop = () => tray.kill('SIGTERM')
  try {
    await waitFor('the tray panel', async () => (await windowsNamed(display, 'panel')).some((w) => w.viewable))
  } catch (err) {
    stop()
    throw err
  }
  return { stop }
}

const centre = (w) => [w.x + Math.floor(w.width / 2), w.y + Math.floor(w.height / 2)]

// The launcher's icon in the tray: its small window inside the tray panel.
export const trayIcon = (display) =>
  waitFor('the tray icon', async () => (await velmoraWindows(display)).find((w) => w.height <= 32 && w.viewable))

export async function doubleClickTrayIcon(display) {
  const [x, y] = centre(await trayIcon(display))
  await click(display, x, y, { repeat: 2 })
}

// Opens the tray menu with a right click and clicks its first or last item ("Show", "Quit").
export async function chooseTrayItem(display, item) {
  const [x, y] = centre(await trayIcon(display))
  await click(display, x, y, { button: 3 })
  const menu = await waitFor('the tray menu', async () =>
    (await velmoraWindows(display)).find((w) => w.viewable && w.height > 32 && w.height < 200),
  )
  const itemY = item === 'Show' ? menu.y + 12 : menu.y + menu.height - 12
  await click(display, menu.x + Math.floor(menu.width / 2), itemY)
}
