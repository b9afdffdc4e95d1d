// An installed product laid out on disk, in a registry hive and in links, and the real
// uninstaller run on it from inside the install folder, driven as a user would: clicks and keys
// through xdotool on an X server with a window manager.
import { execFile, spawn } from 'node:child_process'
import {
  chmodSync,
  copyFileSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { click, pressKeys, screenshot, waitFor, xEnv } from '../../../tools/e2e/desktop.js'

export { startXServer, waitFor } from '../../../tools/e2e/desktop.js'

const run = promisify(execFile)
const here = dirname(fileURLToPath(import.meta.url))
export const repoRoot = resolve(here, '../../..')
export const uninstallBinary = process.env.VELMORA_UNINSTALL_BIN ?? join(repoRoot, 'build/bin/uninstall')
export const artifactsDir = join(
  process.env.VELMORA_E2E_ARTIFACTS ?? join(repoRoot, 'build/e2e-artifacts'),
  'uninstaller',
)

const UNINSTALL_KEY = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora'

// Points inside the 730 x 420 window (a 10-pixel transparent margin around the 710 x 400 board).
export const POINTS = {
  cancel: [225, 355],
  confirm: [505, 355],
  complete: [365, 355],
  close: [705, 25],
  minimise: [670, 25],
  picture: [120, 240],
}

// A machine with the product installed: `folder` is the install folder under games/, `recorded`
// the "InstallPath" value (the folder itself unless given; null leaves the value out). The
// launcher "Velmora.exe" is a copy of sleep; the uninstaller is the built program.
export function makeMachine({ folder = 'Velmora', recorded, files = 200 } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'velmora-uninstall-e2e-'))
  const install = join(root, 'games', folder)
  const machine = {
    root,
    install,
    registryRoot: join(root, 'registry'),
    desktopLink: join(root, 'home/Desktop/Velmora.lnk'),
    programsLink: join(root, 'programs/Velmora/Velmora.lnk'),
    program: join(install, 'uninstall.exe'),
    launcher: join(install, 'Velmora.exe'),
  }
  for (const sub of ['home/Desktop', 'programs/Velmora', 'registry', 'config', 'runtime', 'tmp']) {
    mkdirSync(join(root, sub), { recursive: true })
  }
  chmodSync(join(root, 'runtime'), 0o700)
  mkdirSync(join(install, 'webView2/locales'), { recursive: true })
  copyFileSync(uninstallBinary, machine.program)
  copyFileSync('/bin/sleep', machine.launcher)
  chmodSync(machine.program, 0o755)
  chmodSync(machine.launcher, 0o755)
  for (let i = 0; i < files; i += 1) {
    writeFileSync(join(install, 'webView2/locales', `part-${i}.pak`), `locale ${i}\n`)
  }
  symlinkSync(machine.launcher, machine.desktopLink)
  symlinkSync(machine.launcher, machine.programsLink)
  const values = [
    ['DisplayIcon', `${install}/Velmora.exe`],
    ['DisplayName', 'Velmora'],
    ['DisplayVersion', '1.0.19'],
    ['UninstallString', `${install}/uninstall.exe`],
    ...(recorded === null ? [] : [['InstallPath', recorded ?? install]]),
    ['ExeName', 'Velmora.exe'],
    ['version', '1.0.19'],
  ]
  const escape = (text) => text.replaceAll('\\', '\\\\')
  writeFileSync(
    join(machine.registryRoot, 'HKEY_LOCAL_MACHINE.ini'),
    `[${UNINSTALL_KEY}]\n${values.map(([k, v]) => `${k}=${escape(v)}\n`).join('')}\n` +
      `[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame]\nDisplayName=Other\n\n`,
  )
  machine.hive = () => readFileSync(join(machine.registryRoot, 'HKEY_LOCAL_MACHINE.ini'), 'utf8')
  machine.hasEntry = () => machine.hive().toLowerCase().includes(`[${UNINSTALL_KEY.toLowerCase()}]`)
  machine.links = () => [machine.desktopLink, machine.programsLink].filter((link) => lexists(link))
  machine.batchFile = join(install, 'uninstallDelay.bat')
  machine.remove = () => rmSync(root, { recursive: true, force: true })
  return machine
}

// `promise`, or a failure naming `what` once `timeout` has passed.
export function within(promise, what, timeout = 30000) {
  let timer
  const expired = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`timed out waiting for ${typeof what === 'function' ? what() : what}`)), timeout)
  })
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer))
}

const lexists = (path) => lstatSync(path, { throwIfNoEntry: false }) !== undefined

// The uninstaller started from inside the install folder with the machine's registry, desktop,
// Programs folder and a language.
export class Uninstaller {
  constructor(machine, { display, lang = 'en_US.UTF-8' }) {
    this.display = display
    this.stderr = ''
    this.child = spawn(machine.program, [], {
      cwd: machine.install,
      env: {
        ...xEnv(display),
        LANG: lang,
        LANGUAGE: '',
        LC_ALL: '',
        LC_MESSAGES: '',
        HOME: join(machine.root, 'home'),
        XDG_CONFIG_HOME: join(machine.root, 'config'),
        XDG_RUNTIME_DIR: join(machine.root, 'runtime'),
        TMPDIR: join(machine.root, 'tmp'),
        VELMORA_REGISTRY_ROOT: machine.registryRoot,
        VELMORA_COMMON_PROGRAMS: join(machine.root, 'programs'),
      },
      stdio: ['ignore', 'ignore', 'pipe'],
    })
    this.child.stderr.on('data', (chunk) => (this.stderr += chunk))
    this.exited = new Promise((done) => this.child.once('exit', (code, signal) => done({ code, signal })))
    this.running = true
    this.exited.then((end) => {
      this.running = false
      this.end = end
    })
  }

  // Waits for the program to end: { code, signal }.
  ended() {
    return within(this.exited, () => `the uninstaller to end:\n${this.stderr}`)
  }

  // The program's diagnostics line for line ("Percentage:  20", "onUnInstallStart").
  async waitForLine(text, timeout = 30000) {
    await waitFor(`"${text}" from the uninstaller`, () => this.stderr.includes(text) || !this.running, { timeout })
    if (!this.stderr.includes(text)) throw new Error(`the uninstaller ended without "${text}":\n${this.stderr}`)
  }

  // The 730 x 420 window once it is shown: { id, x, y }.
  async window() {
    return waitFor('the uninstaller window', async () => {
      if (!this.running) throw new Error(`the uninstaller ended (${JSON.stringify(this.end)}):\n${this.stderr}`)
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(this.child.pid)], {
        env: xEnv(this.display),
      }).catch(() => ({ stdout: '' }))
      for (const id of stdout.split('\n').filter(Boolean)) {
        const info = (await run('xwininfo', ['-id', id], { env: xEnv(this.display) })).stdout
        const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
        if (number('Width') === 730 && number('Height') === 420) {
          return { id, x: number('Absolute upper-left X'), y: number('Absolute upper-left Y') }
        }
      }
      return undefined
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

  // A PNG of the board (the window without its transparent margin) once two captures in a row
  // agree, so that the page has been painted.
  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true })
    const file = join(artifactsDir, `${name}.png`)
    const { id } = await this.window()
    let previous
    await waitFor(`a settled picture for ${name}`, async () => {
      await screenshot(this.display, file, id)
      const current = readFileSync(file)
      const settled = previous !== undefined && previous.equals(current)
      previous = current
      return settled
    })
    return file
  }

  kill() {
    if (this.running) this.child.kill('SIGKILL')
  }
}

// A running launcher from the install folder.
export function startLauncher(machine) {
  const child = spawn(machine.launcher, ['600'], { stdio: 'ignore' })
  child.exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })))
  return child
}
