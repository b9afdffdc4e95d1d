// An installed product laid out on disk, in a registry hive and in links, and the real
// uninstaller run on it from inside the install folder, driven as a user would: clicks and keys
// through xdotool on an X server with a window manager, at the places the fixed forms give.
import { spawn } from 'node:child_process'
import { chmodSync, copyFileSync, lstatSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { captureWindow, click, exitOf, pressKeys, waitFor, within, xEnv } from '../../../tools/e2e/desktop.js'
import { languages, makeMachine, processesNamed, programWindows, readHive, uninstallKey, writeHive } from '../e2e/machine.js'

export { startXServer, waitFor, within } from '../../../tools/e2e/desktop.js'

const here = dirname(fileURLToPath(import.meta.url))
export const repoRoot = resolve(here, '../../..')
export const uninstallBinary = process.env.VELMORA_UNINSTALL_BIN ?? join(repoRoot, 'build/bin/uninstall')
export const artifactsDir = join(process.env.VELMORA_E2E_ARTIFACTS ?? join(repoRoot, 'build/e2e-artifacts'), 'uninstaller')

// Points inside the window.
export const POINTS = {
  cancel: [225, 355],
  confirm: [505, 355],
  complete: [365, 355],
  close: [705, 25],
  picture: [120, 240],
}

// The prompt's fixed height.
const PROMPT_HEIGHT = 374

// Which page the window shows, told by two places of the lower strip off the buttons' texts:
// the Confirm button's face at the right, the Complete button's face at the left, or the
// progress bar's grey track at both.
const isFace = ([r, g, b]) => g - r > 60 && b - r > 50
const isTrack = ([r, g, b]) => Math.abs(r - g) < 8 && Math.abs(g - b) < 8 && r > 200 && r < 245
function pageOf(image) {
  const [left, right] = [image.rgb(255, 355), image.rgb(600, 355)]
  if (isFace(right) && !isFace(left)) return 'confirm'
  if (isFace(left) && !isFace(right)) return 'complete'
  if (isTrack(left) && isTrack(right)) return 'uninstalling'
  return undefined
}

const lexists = (path) => lstatSync(path, { throwIfNoEntry: false }) !== undefined

// The values of the uninstall entry of an install in `install`, as the installer writes them;
// `entry` 'partial' stops where an installer cut off at its fifth write stops, before
// "InstallPath" (`recorded(install)`, the folder itself unless given, left out for null).
function entryValues(install, { recorded, entry }) {
  const values = [
    ['DisplayIcon', `${install}/Velmora.exe`],
    ['DisplayName', 'Velmora'],
    ['DisplayVersion', '1.0.19'],
    ['UninstallString', `${install}/uninstall.exe`],
  ]
  if (entry === 'partial') return values
  return [...values, ...(recorded === null ? [] : [['InstallPath', recorded ? recorded(install) : install]]), ['ExeName', 'Velmora.exe'], ['version', '1.0.19']]
}

// Lays out the product in `install` on `machine`: the built uninstaller as "uninstall.exe", a
// copy of sleep as the launcher "Velmora.exe", `files` runtime files.
export function installFiles(install, files) {
  mkdirSync(join(install, 'webView2/locales'), { recursive: true })
  copyFileSync(uninstallBinary, join(install, 'uninstall.exe'))
  copyFileSync('/bin/sleep', join(install, 'Velmora.exe'))
  chmodSync(join(install, 'uninstall.exe'), 0o755)
  chmodSync(join(install, 'Velmora.exe'), 0o755)
  for (let i = 0; i < files; i += 1) {
    writeFileSync(join(install, 'webView2/locales', `part-${i}.pak`), `locale ${i}\n`)
  }
}

// A machine with the product installed in games/<folder> (installFiles), the uninstall entry
// (entryValues; `entry` 'none' for no entry) beside another product's entry, and both links
// unless the entry is partial or none (the installer makes them after the entry).
export function makeInstalledMachine({ folder = 'Velmora', recorded, files = 200, entry = 'full' } = {}) {
  const machine = makeMachine()
  const install = join(machine.root, 'games', folder)
  Object.assign(machine, {
    install,
    program: join(install, 'uninstall.exe'),
    launcher: join(install, 'Velmora.exe'),
    batchFile: join(install, 'uninstallDelay.bat'),
    desktopLink: join(machine.desktop, 'Velmora.lnk'),
    programsLink: join(machine.programs, 'Velmora', 'Velmora.lnk'),
  })
  installFiles(install, files)
  mkdirSync(dirname(machine.programsLink), { recursive: true })
  if (entry === 'full') {
    symlinkSync(machine.launcher, machine.desktopLink)
    symlinkSync(machine.launcher, machine.programsLink)
  }
  writeHive(machine, {
    ...(entry === 'none' ? {} : { [uninstallKey]: entryValues(install, { recorded, entry }) }),
    'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame': [['DisplayName', 'Other']],
  })
  machine.hasEntry = () => uninstallKey in readHive(machine)
  machine.entry = () => readHive(machine)[uninstallKey]
  machine.hasOtherEntry = () => readHive(machine)['SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame'] !== undefined
  machine.links = () => [machine.desktopLink, machine.programsLink].filter(lexists)
  return machine
}

// The uninstaller started from its file `program` (the install folder's unless given), in its
// folder, on the machine, in a language, with `env` over the machine's environment; `prefix` is
// a command that runs it (prlimit with a lower limit, say).
export class Uninstaller {
  constructor(machine, { display, language = 'en-us', env = {}, prefix = [], program: file = machine.program }) {
    this.display = display
    this.stderr = ''
    const [program, ...args] = [...prefix, file]
    this.child = spawn(program, args, {
      cwd: dirname(file),
      env: { ...xEnv(display), QT_QPA_PLATFORM: 'xcb', LC_ALL: '', LC_MESSAGES: '', ...languages[language], ...machine.env, ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    })
    this.child.stderr.on('data', (chunk) => (this.stderr += chunk))
    this.exited = exitOf(this.child)
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null
  }

  // Waits for the program to end: { code, signal }.
  ended() {
    return within(this.exited, () => `the uninstaller to end:\n${this.stderr}`)
  }

  // Waits for one of the program's diagnostics ("Percentage:  20", "onUnInstallStart").
  async waitForLine(text, timeout = 30000) {
    await waitFor(`"${text}" from the uninstaller`, () => this.stderr.includes(text) || !this.running, { timeout })
    if (!this.stderr.includes(text)) throw new Error(`the uninstaller ended without "${text}":\n${this.stderr}`)
  }

  // The 730 x 420 window once it is shown: { id, x, y }.
  window() {
    return waitFor('the uninstaller window', async () => {
      if (!this.running) throw new Error(`the uninstaller ended:\n${this.stderr}`)
      return (await programWindows(this.display, this.child.pid)).find((w) => w.width === 730 && w.height === 420)
    })
  }

  // Waits until the window shows `page` ("confirm", "uninstalling", "complete").
  async page(page) {
    const { id } = await this.window()
    await waitFor(`the ${page} page`, async () => pageOf(await captureWindow(this.display, id)) === page, {
      interval: 20,
    })
  }

  // The prompt over the window once it is shown (the prompt's height is fixed): { id, x, y,
  // width, height }.
  prompt() {
    return waitFor('the prompt', async () => {
      if (!this.running) throw new Error(`the uninstaller ended:\n${this.stderr}`)
      return (await programWindows(this.display, this.child.pid)).find((w) => w.height === PROMPT_HEIGHT)
    })
  }

  // Closes the prompt with Escape, after a click on its text has given it the focus.
  async dismissPrompt() {
    const { x, y, width } = await this.prompt()
    await click(this.display, x + Math.round(width / 2), y + 60)
    await pressKeys(this.display, 'Escape')
    await waitFor('the prompt to close', async () => {
      return !(await programWindows(this.display, this.child.pid)).some((w) => w.height === PROMPT_HEIGHT)
    })
  }

  async click(point) {
    const { x, y } = await this.window()
    await click(this.display, x + POINTS[point][0], y + POINTS[point][1])
  }

  // Keys to the window, after a click on its picture has given it the focus.
  async press(...keys) {
    await this.click('picture')
    await pressKeys(this.display, ...keys)
  }

  kill() {
    if (this.running) this.child.kill('SIGKILL')
  }
}

// Waits until no self-delete batch runs in the suite's PID namespace. A batch asks every
// "uninstall.exe" to close a second after it starts, so one that outlives its test would end
// the next test's uninstaller.
export function batchesEnded() {
  const batches = () => processesNamed('uninstall.exe').filter((p) => p.args.includes('--run-hidden-batch'))
  return waitFor('the self-delete batches to end', () => batches().length === 0)
}

// The numbers of the system calls by which a thread sleeps (x86-64).
const SLEEP_CALLS = new Set(['35', '230'])

// Waits until a self-delete batch sleeps in its one-second wait, by then it has read its file
// and checked it: { pid, exe, args }.
export async function sleepingBatch() {
  const batch = await waitFor('the batch', () => processesNamed('uninstall.exe').find((p) => p.args.includes('--run-hidden-batch')), { interval: 5 })
  await waitFor('the batch\'s wait', () => SLEEP_CALLS.has(readFileSync(`/proc/${batch.pid}/syscall`, 'utf8').split(' ')[0]), { interval: 5 })
  return batch
}

// A running launcher from the install folder.
export function startLauncher(machine) {
  const child = spawn(machine.launcher, ['600'], { stdio: 'ignore' })
  child.exited = exitOf(child)
  return child
}
