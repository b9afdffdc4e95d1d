// Runs the real launcher in an X server and drives its page over the DevTools protocol: what the
// launcher's own suites, the setup programs' suites (the launcher they install), the benchmarks
// and the picture painters share.
import { spawn } from 'node:child_process'
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, chmodSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import CDP from 'chrome-remote-interface'
import { exitOf, freePort, waitFor } from './desktop.js'

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
export const launcherBinary = process.env.VELMORA_BIN ?? join(repoRoot, 'build/bin/Velmora')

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
    return new this(child, port, display)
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
