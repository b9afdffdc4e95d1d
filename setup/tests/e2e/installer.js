// Runs the real installer on a machine of its own (registry, home, desktop, Programs folder,
// programs folder, temporary folder) and drives its window from outside through the X server,
// at the places its fixed forms give, found on the window's own pixels.
import { spawn } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { basename, dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import {
  captureWindow,
  click,
  copiedText,
  exitOf,
  findPixels,
  pressKeys,
  typeText,
  waitFor,
  within,
} from '../../../tools/e2e/desktop.js'
import { languages, makeMachine, processesNamed, programWindows } from './machine.js'

export { languages, makeMachine, processesNamed, readHive, uninstallKey } from './machine.js'

const here = dirname(fileURLToPath(import.meta.url))
export const repoRoot = resolve(here, '../../..')
export const installerBinary = process.env.VELMORA_INSTALLER_BIN ?? join(repoRoot, 'build/bin/Installer')
export const artifactsDir = process.env.VELMORA_E2E_ARTIFACTS ?? join(here, 'artifacts')

// Where the widgets lie, in window coordinates: the window keeps a transparent 10 px margin
// around its board, and the board's forms fix the rest.
const BOARD = 10
export const layout = {
  closeButton: { x: BOARD + 693, y: BOARD + 17 },
  minimiseButton: { x: BOARD + 656, y: BOARD + 17 },
}

// Colours of the installer's own pictures.
export const isLightFace = ([r, g, b]) => r > 100 && g > 200 && b > 190 && g - r > 12
export const isAccent = ([r, g, b]) => r < 110 && g > 140 && b > 130 && g - r > 80
const isLink = ([r, g, b]) => r < 90 && g > 200 && b > 190
const isBoxStroke = ([r, g, b]) => (r > 180 && g > 200 && b > 200) || isAccent([r, g, b])

// The parent of a process, from its stat line (the name in parentheses may hold spaces).
function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
  } catch {
    return undefined
  }
}

const isPrompt = (w) => w.height === 374 && w.width >= 550 && w.width !== 730

// Runs a probe of the window's pixels until it finds what it looks for: a page is painted a
// moment after it is switched to.
const probe = (what, find) =>
  waitFor(what, () => find().catch(() => undefined), { timeout: 15000 })

export class Installer {
  // `wrapper` is a command that runs the program (strace with a fault to inject, say).
  static start({ display, machine, language = 'en-us', env = {}, program = installerBinary, wrapper = [] }) {
    const [command, ...args] = [...wrapper, program]
    const child = spawn(command, args, {
      env: {
        ...process.env,
        DISPLAY: display,
        QT_QPA_PLATFORM: 'xcb',
        QTWEBENGINE_DISABLE_SANDBOX: '1',
        QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
        ...languages[language],
        ...machine.env,
        ...env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    return new Installer(child, display, wrapper.length ? basename(program) : undefined)
  }

  constructor(child, display, wrappedName) {
    this.child = child
    this.display = display
    this.wrappedName = wrappedName
    this.log = ''
    child.stdout.on('data', (chunk) => (this.log += chunk))
    child.stderr.on('data', (chunk) => (this.log += chunk))
    this.exited = exitOf(child)
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null
  }

  // The installer's own process: the child itself, or the one its wrapper started.
  programPid() {
    if (!this.wrappedName) return this.child.pid
    const started = processesNamed(this.wrappedName).find(({ pid }) => parentOf(pid) === this.child.pid)
    return started?.pid
  }

  // The installer's visible top-level windows: { id, x, y, width, height }.
  async windows() {
    const pid = this.programPid()
    return pid === undefined ? [] : programWindows(this.display, pid)
  }

  // The main window (730 px wide), optionally once it has the given height.
  mainWindow(height) {
    return waitFor(`the installer window${height ? ` at ${height} px` : ''}`, async () =>
      (await this.windows()).find((w) => w.width === 730 && (!height || w.height === height)),
    )
  }

  // The open prompt (374 px high, at least 550 wide), once it is up.
  prompt() {
    return waitFor('the prompt', async () => (await this.windows()).find(isPrompt))
  }

  async promptCount() {
    return (await this.windows()).filter(isPrompt).length
  }

  async clickAt(window, point) {
    await click(this.display, window.x + point.x, window.y + point.y)
  }

  // The widgets of the first page, found on the window's pixels: the terms box (its outline),
  // the "Install Now" face above it, the two links beside the box and the "Custom Install"
  // toggle at the row's right end. Each ...Now form looks once and fails when its page is not
  // shown; the form without it waits for the page.
  firstPage() {
    return probe('the first page', () => this.firstPageNow())
  }

  async firstPageNow() {
    const window = await this.mainWindow()
    const image = await captureWindow(this.display, window.id)
    const box = findPixels(image, { x: BOARD + 31, y: BOARD + 250, width: 2, height: 145 }, isBoxStroke)
    if (!box || box.bottom - box.top < 15) throw new Error('the terms box is not on the window')
    const start = findPixels(image, { x: BOARD + 255, y: BOARD + 220, width: 200, height: box.top - BOARD - 220 }, isLightFace)
    if (!start) throw new Error('the "Install Now" button is not on the window')
    // The two links, turquoise in the row of the box: the first one starts the colour, the
    // second one ends it.
    const links = findPixels(image, { x: box.right + 8, y: box.top - 12, width: 480, height: box.bottom - box.top + 24 }, isLink)
    return {
      window,
      checkBox: { x: BOARD + 41, y: box.y },
      termsLink: links && { x: links.left + 6, y: links.y },
      privacyLink: links && { x: links.right - 6, y: links.y },
      startButton: { x: start.x, y: start.y },
      customInstall: { x: BOARD + 672, y: box.y },
    }
  }

  // The finished page's "Open" button, found by its face below the wordmark; fails while
  // another page is shown.
  finishedPage() {
    return probe('the finished page', () => this.finishedPageNow())
  }

  async finishedPageNow() {
    const window = await this.mainWindow(420)
    const image = await captureWindow(this.display, window.id)
    const open = findPixels(image, { x: BOARD + 255, y: BOARD + 220, width: 200, height: 130 }, isLightFace)
    const box = findPixels(image, { x: BOARD + 31, y: BOARD + 250, width: 2, height: 145 }, isBoxStroke)
    if (!open || open.bottom - open.top < 40 || (box && box.bottom - box.top >= 15)) {
      throw new Error('the finished page is not shown')
    }
    return { window, openButton: { x: open.x, y: open.y } }
  }

  // The custom-install panel's line and "Change" button (the window must be 555 px high).
  customPanel() {
    return probe('the custom-install panel', () => this.customPanelNow())
  }

  async customPanelNow() {
    const window = await this.mainWindow(555)
    const image = await captureWindow(this.display, window.id)
    const change = findPixels(image, { x: BOARD + 640, y: BOARD + 400, width: 30, height: 135 }, isAccent)
    if (!change) throw new Error('the "Change" button is not on the panel')
    return { window, line: { x: BOARD + 150, y: change.y }, changeButton: { x: BOARD + 655, y: change.y } }
  }

  // Opens the custom-install panel from the first page.
  async openCustomPanel() {
    const page = await this.firstPage()
    await this.clickAt(page.window, page.customInstall)
    return this.customPanel()
  }

  // The install line's text as a paste would get it (the panel must be open).
  lineText() {
    return copiedText(this.display, async () => {
      const { window, line } = await this.customPanel()
      await this.clickAt(window, line)
      await pressKeys(this.display, 'ctrl+a', 'ctrl+c')
    })
  }

  // Types `text` over the install line and leaves it, which finishes the edit (Return would
  // also press the dialog's default button). The panel must be open. Keys typed on a loaded
  // machine may reach the window before it has the focus, so a try that the program did not
  // take is made again.
  async typeInstallFolder(text) {
    const taken = () => this.log.includes(`LineEdit: "${text}"`)
    for (let attempt = 1; ; attempt += 1) {
      const { window, line } = await this.customPanel()
      await this.clickAt(window, line)
      await pressKeys(this.display, 'ctrl+a', 'BackSpace')
      await typeText(this.display, text)
      await pressKeys(this.display, 'Tab')
      try {
        return await waitFor(`"${text}" to be taken`, taken, { timeout: 10000 })
      } catch (error) {
        if (attempt === 3) throw error
      }
    }
  }

  // The prompt's buttons: "Confirm" in the accent colour, "Cancel" left of it when shown.
  promptButtons() {
    return probe("the prompt's buttons", () => this.promptButtonsNow())
  }

  async promptButtonsNow() {
    const window = await this.prompt()
    const image = await captureWindow(this.display, window.id)
    const confirm = findPixels(image, { x: 0, y: window.height / 2, width: window.width, height: window.height / 2 }, isAccent)
    if (!confirm) throw new Error('the prompt has no "Confirm" button')
    const cancel = findPixels(image, { x: 0, y: confirm.top, width: confirm.left - 4, height: confirm.bottom - confirm.top },
      ([r, g, b]) => r > 215 && r < 250 && Math.abs(r - g) < 10 && Math.abs(g - b) < 12)
    return { window, confirm: { x: confirm.x, y: confirm.y }, cancel: cancel && { x: cancel.x, y: cancel.y } }
  }

  async stop() {
    const pid = this.programPid()
    if (pid !== undefined && pid !== this.child.pid) process.kill(pid, 'SIGKILL')
    if (this.running) this.child.kill('SIGKILL')
    await within(this.exited, 'the installer to be ended', 10000)
  }
}

// Runs `body(installer, machine)` with an installer started on a fresh machine (changed first by
// `prepare`) and shown, adds the installer's output to a failure, and cleans both up.
export async function withInstaller({ prepare, ...options }, body) {
  const machine = makeMachine()
  prepare?.(machine)
  const installer = Installer.start({ machine, ...options })
  try {
    await installer.mainWindow(420)
    await body(installer, machine)
  } catch (error) {
    error.message += `\n--- installer output ---\n${installer.log}`
    throw error
  } finally {
    await installer.stop()
    machine.remove()
  }
}

// Runs `body(machine, track)` on a fresh machine; `track(installer)` names the installer of the
// moment, whose output a failure shows and which is ended at the end.
export async function onMachine(body) {
  const machine = makeMachine()
  let installer
  try {
    await body(machine, (started) => (installer = started))
  } catch (error) {
    if (installer) error.message += `\n--- installer output ---\n${installer.log}`
    throw error
  } finally {
    await installer?.stop()
    machine.remove()
  }
}

// Ticks the terms box and starts the install; returns the page's places.
export async function startInstall(installer) {
  const page = await installer.firstPage()
  await installer.clickAt(page.window, page.checkBox)
  await installer.clickAt(page.window, page.startButton)
  return page
}

// Catches the running extraction (7-Zip's "x" command), holds it while `during` runs and lets
// it go on.
export async function holdExtraction(during) {
  const sevenZip = await waitFor('7-Zip extracting', () => processesNamed('7z').find((p) => p.args.includes('x')), {
    interval: 5,
    timeout: 60000,
  })
  process.kill(sevenZip.pid, 'SIGSTOP')
  try {
    await during()
  } finally {
    process.kill(sevenZip.pid, 'SIGCONT')
  }
}

