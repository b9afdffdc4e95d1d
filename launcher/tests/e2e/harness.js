// What only the launcher's own end-to-end suites use, beside the driver of the real launcher that
// other programs' suites share (tools/e2e/launcher.js): the page's commands and clicks, window
// "main" as the X server sees it, screenshots, the tray.
import { spawn } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { click, waitFor, windowsNamed, xEnv } from '../../../tools/e2e/desktop.js'
import { Launcher as LauncherDriver } from '../../../tools/e2e/launcher.js'

export { click, freePort, run, sleep, startXServer, waitFor } from '../../../tools/e2e/desktop.js'
export { launcherBinary, makeSandbox } from '../../../tools/e2e/launcher.js'

const here = dirname(fileURLToPath(import.meta.url))
export const artifactsDir = process.env.VELMORA_E2E_ARTIFACTS ?? join(here, 'artifacts')

export class Launcher extends LauncherDriver {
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
