// Times the launcher's start_download_package command through the real window: the launcher
// runs in an X server of its own, its page calls the command as the home screen does, polling
// the progress meanwhile, and the seconds from the call to its answer are printed. Start-up is
// not counted. The launcher's folders follow $XDG_CONFIG_HOME, as for the CLI.
// usage: node bench/window_download.mjs <launcher> <url> <length> <hash> <version>
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { startXServer } from '../tools/e2e/desktop.js'
import { Launcher } from '../tools/e2e/launcher.js'

const [programArg, url, length, hash, version] = process.argv.slice(2)
if (!version) {
  console.error('usage: window_download.mjs <launcher> <url> <length> <hash> <version>')
  process.exit(2)
}
const program = resolve(programArg)

// The page's own polling interval while a download runs (launcher/web/src/logic/home.js).
const POLL_MS = 300

const root = mkdtempSync(join(tmpdir(), 'velmora-bench-'))
const sandbox = {
  root,
  program,
  roaming: process.env.XDG_CONFIG_HOME,
  runtime: join(root, 'runtime'),
  webData: join(root, 'web-data'),
  webCache: join(root, 'web-cache'),
}
mkdirSync(sandbox.runtime)
chmodSync(sandbox.runtime, 0o700)

const x = await startXServer()
// Also when the launcher cannot be started at all, which ends this program at once.
process.once('exit', () => x.stop())
let launcher
try {
  launcher = await Launcher.start({ display: x.display, sandbox })
  await launcher.connect()
  const args = { url, length: Number(length), hash, version }
  const seconds = await launcher.evaluate(`(async () => {
    const shell = window.velmoraShell
    // A command queued behind the page's own start-up commands: once it answers, the window
    // has settled, as it has by the time a player clicks.
    await shell.invoke('get_download_progress')
    const poll = setInterval(() => shell.invoke('get_download_progress').catch(() => {}), ${POLL_MS})
    const start = performance.now()
    try {
      await shell.invoke('start_download_package', ${JSON.stringify(args)})
    } finally {
      clearInterval(poll)
    }
    return (performance.now() - start) / 1000
  })()`)
  console.log(seconds.toFixed(3))
} finally {
  await launcher?.stop()
  x.stop()
  rmSync(root, { recursive: true, force: true })
}
