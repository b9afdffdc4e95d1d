// What the installer refuses before 7-Zip starts, what it does when an install fails half-way
// (a prompt of the reason, the earlier install kept), the folders typed as separators only, and
// the window while 7-Zip runs: it moves and paints, and ignores other input.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFile, execFileSync } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { promisify } from 'node:util'
import { captureWindow, pressKeys, waitFor, xEnv } from '../../../../tools/e2e/desktop.js'
import {
  Installer,
  artifactsDir,
  languages,
  installerBinary,
  makeMachine,
  processesNamed,
  readHive,
  startInstall,
  uninstallKey,
} from '../installer.js'
import { startDesktop, stopDesktop } from '../events.js'
import { photograph } from '../screens.js'

// A safety net only: a stuck step fails its test instead of holding the suite.
const TIMEOUT = 180000

// The first words of each prompt, as the debug output names the reason.
const reasons = {
  registry: 'The registry cannot be written, so nothing was installed.',
  temporary: 'The installer could not prepare its temporary files.',
  tool: 'The installer could not run its unpacking tool in the temporary folder.',
  relative: 'Please enter the full path of the install folder.',
  link: 'The install folder, or a file in it, is a link to another place.',
  notEmpty: 'The install folder already holds other files. Please choose an empty folder or a new one.',
  space: 'There is not enough free space in the install folder.',
  unwritable: 'The install folder cannot be created or written.',
  extraction: 'The files could not be installed (%1).',
  registration: 'The installation could not be registered with the system',
}

let x, events
before(async () => ({ x, events } = await startDesktop({ compositor: true })), { timeout: 60000 })
after(() => stopDesktop({ x, events }))

// The suite runs in a mount namespace of its own as its root (CTest starts it through
// scripts/lib/isolated --root), where a small file system can be mounted for one test.
function mount(folder, options) {
  mkdirSync(folder, { recursive: true })
  execFileSync('mount', ['-t', 'tmpfs', '-o', options, 'tmpfs', folder])
  return () => execFileSync('umount', ['-l', folder])
}

const canMount = (() => {
  const probe = mkdtempSync(join(tmpdir(), 'velmora-mount-probe-'))
  try {
    mount(probe, 'size=64k')()
    return true
  } catch {
    return false
  } finally {
    rmSync(probe, { recursive: true, force: true })
  }
})()
// Without a mount, only permissions can make a folder read-only, and they do not stop root.
const noMountReason = !canMount && 'no file system can be mounted here'
const noReadOnlyReason = !canMount && process.getuid() === 0 && 'root writes through permissions and nothing can be mounted'


// The payload's files as 7-Zip lists them: their sizes, and what they take on a file system of
// 4 KiB pages.
function payloadFiles() {
  const payload = join(dirname(installerBinary), '../setup/installer/tool/app.zip')
  const listing = execFileSync('/usr/lib/p7zip/7z', ['l', payload], { encoding: 'utf8' })
  const sizes = [...listing.matchAll(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \.\.\.\.\. +(\d+)/gm)].map((m) => Number(m[1]))
  const total = sizes.reduce((a, b) => a + b, 0)
  const pages = sizes.reduce((a, b) => a + Math.ceil(b / 4096) * 4096, 0)
  return { total, pages }
}

const entries = (folder) => (existsSync(folder) ? readdirSync(folder).sort() : [])

// Starts an installer, types `folder` into the panel (when given) and starts the install.
async function install(machine, { folder, language = 'en-us', env = {} } = {}) {
  const installer = Installer.start({ display: x.display, machine, language, env })
  await installer.mainWindow(420)
  if (folder !== undefined) {
    await installer.openCustomPanel()
    await installer.typeInstallFolder(folder)
  }
  await startInstall(installer)
  return installer
}

// Waits for the prompt of `reason`, keeps its picture (e2e-artifacts/installer/<language>/
// <picture>.png), confirms it and sees the first page again.
async function confirmPrompt(installer, reason, language, picture = `prompt-${reason}`) {
  const prompt = await installer.promptButtons()
  assert.ok(installer.log.includes(`stopInstall: ${reasons[reason]}`), `the prompt says: ${reasons[reason]}`)
  await photograph(x, await installer.mainWindow(), join(artifactsDir, language), picture)
  await installer.clickAt(prompt.window, prompt.confirm)
  await waitFor('the prompt to close', async () => (await installer.promptCount()) === 0)
  await installer.firstPage()
}

async function withMachine(body) {
  const machine = makeMachine()
  const cleanups = []
  let installer
  try {
    await body(machine, (cleanup) => cleanups.push(cleanup), (started) => (installer = started))
  } catch (error) {
    if (installer) error.message += `\n--- installer output ---\n${installer.log}`
    throw error
  } finally {
    await installer?.stop()
    for (const cleanup of cleanups.reverse()) cleanup()
    machine.remove()
  }
}

const allLanguages = Object.keys(languages)

// Each fixture gives the folder to type (or none) and what must hold afterwards; none of them
// lets 7-Zip start extracting.
const refusals = [
  {
    name: 'a temporary folder that cannot be made',
    reason: 'temporary',
    language: 'ko-kr',
    setup: (machine) => {
      const file = join(machine.root, 'not-a-folder')
      writeFileSync(file, '')
      return { env: { TMPDIR: file }, check: (installer) => assert.doesNotMatch(installer.log, /qlocalfiles:/) }
    },
  },
  // Photographed in every language: the prompts that typing alone brings up.
  { name: 'a relative path', reason: 'relative', languages: allLanguages, setup: () => ({ folder: 'games' }) },
  {
    name: 'a folder below a file',
    reason: 'unwritable',
    languages: allLanguages,
    setup: (machine) => {
      const file = join(machine.root, 'a-file')
      writeFileSync(file, 'mine')
      return { folder: join(file, 'games'), check: () => assert.equal(readFileSync(file, 'utf8'), 'mine') }
    },
  },
  { name: 'a home shorthand', reason: 'relative', setup: () => ({ folder: '~/games' }) },
  {
    name: 'a linked webView2 inside an earlier install',
    reason: 'link',
    setup: (machine) => {
      const outside = join(machine.root, 'outside')
      const installed = join(machine.root, 'games', 'Velmora')
      mkdirSync(outside)
      mkdirSync(installed, { recursive: true })
      writeFileSync(join(installed, 'Velmora.exe'), 'earlier launcher')
      writeFileSync(join(installed, 'uninstall.exe'), 'earlier uninstaller')
      symlinkSync(outside, join(installed, 'webView2'))
      return {
        folder: join(machine.root, 'games'),
        check: () => {
          assert.deepEqual(entries(outside), [])
          assert.equal(readFileSync(join(installed, 'Velmora.exe'), 'utf8'), 'earlier launcher')
        },
      }
    },
  },
  {
    name: 'a linked install folder',
    reason: 'link',
    languages: allLanguages,
    setup: (machine) => {
      const outside = join(machine.root, 'outside')
      mkdirSync(outside)
      mkdirSync(join(machine.root, 'games'))
      symlinkSync(outside, join(machine.root, 'games', 'Velmora'))
      return { folder: join(machine.root, 'games'), check: () => assert.deepEqual(entries(outside), []) }
    },
  },
  {
    name: 'a read-only folder',
    reason: 'unwritable',
    language: 'ja-jp',
    skip: noReadOnlyReason,
    setup: (machine, cleanup) => {
      const folder = join(machine.root, 'read-only')
      // Root writes through permissions; a read-only mount (room enough for the payload)
      // stops everyone.
      if (canMount) cleanup(mount(folder, 'ro,size=256m'))
      else {
        mkdirSync(folder)
        chmodSync(folder, 0o555)
      }
      return { folder, check: () => assert.deepEqual(entries(folder), []) }
    },
  },
  {
    // The product-name test ignores letter case: the folder itself would become the install.
    name: "a user's non-empty velmora folder",
    reason: 'notEmpty',
    languages: allLanguages,
    setup: (machine) => {
      const folder = join(machine.home, 'velmora')
      const files = { 'mods.txt': 'my mods', 'screenshots/1.png': 'a picture' }
      for (const [name, text] of Object.entries(files)) {
        mkdirSync(dirname(join(folder, name)), { recursive: true })
        writeFileSync(join(folder, name), text)
      }
      return {
        folder,
        check: () => {
          assert.deepEqual(entries(folder), ['mods.txt', 'screenshots'])
          for (const [name, text] of Object.entries(files)) assert.equal(readFileSync(join(folder, name), 'utf8'), text)
        },
      }
    },
  },
  {
    // Typing the other product's folder appends "Velmora": a folder of that product's own.
    name: "another product's folder holding a Velmora folder of its own",
    reason: 'notEmpty',
    setup: (machine) => {
      const theirs = join(machine.root, 'Other Game', 'Velmora')
      mkdirSync(theirs, { recursive: true })
      writeFileSync(join(theirs, 'settings.ini'), 'their settings')
      return {
        folder: join(machine.root, 'Other Game'),
        check: () => {
          assert.deepEqual(entries(theirs), ['settings.ini'])
          assert.equal(readFileSync(join(theirs, 'settings.ini'), 'utf8'), 'their settings')
        },
      }
    },
  },
  {
    name: 'a registry folder that is a file',
    reason: 'registry',
    setup: (machine) => {
      const registry = join(machine.root, 'registry-file')
      writeFileSync(registry, '')
      return { env: { VELMORA_REGISTRY_ROOT: registry }, check: () => assert.deepEqual(entries(join(machine.programFiles, 'Velmora')), []) }
    },
  },
  {
    name: 'a read-only registry folder',
    reason: 'registry',
    languages: allLanguages,
    skip: noMountReason,
    setup: (machine, cleanup) => {
      cleanup(mount(machine.registry, 'ro,size=64k'))
      return { check: () => assert.deepEqual(entries(join(machine.programFiles, 'Velmora')), []) }
    },
  },
  {
    name: 'a temporary folder where programs may not run',
    reason: 'tool',
    languages: allLanguages,
    skip: noMountReason,
    setup: (machine, cleanup) => {
      const temp = join(machine.root, 'noexec-tmp')
      cleanup(mount(temp, 'noexec,size=256m'))
      return { env: { TMPDIR: temp }, check: () => assert.deepEqual(entries(join(machine.programFiles, 'Velmora')), []) }
    },
  },
  {
    name: 'a volume smaller than the payload',
    reason: 'space',
    language: 'zh-cn',
    skip: noMountReason,
    setup: (machine, cleanup) => {
      const folder = join(machine.root, 'small')
      cleanup(mount(folder, 'size=4m'))
      return { folder, check: () => assert.deepEqual(entries(folder), []) }
    },
  },
]

for (const refusal of refusals) for (const language of refusal.languages ?? [refusal.language ?? 'en-us']) {
  test(`${refusal.name} is refused with a prompt before 7-Zip starts (${language})`, {
    timeout: TIMEOUT,
    skip: refusal.skip,
  }, async () => {
    await withMachine(async (machine, cleanup, started) => {
      const { folder, env, check } = refusal.setup(machine, cleanup)
      const installer = started(await install(machine, { folder, language, env }))
      await confirmPrompt(installer, refusal.reason, language)
      assert.doesNotMatch(installer.log, /decompress params:/)
      assert.doesNotMatch(installer.log, / is file/)
      assert.equal(readHive(machine)[uninstallKey]?.length ?? 0, 0)
      check?.(installer)
    })
  })
}

// A volume that fills up during the extraction, with and without an earlier install in the
// folder: the prompt names the space, and says an earlier install was kept only when there was
// one.
const fillUps = [
  { earlier: { 'Velmora.exe': 'earlier launcher', 'uninstall.exe': 'earlier uninstaller' }, languages: allLanguages },
  { earlier: {}, languages: ['en-us'] },
]

for (const { earlier, languages: fillLanguages } of fillUps) for (const language of fillLanguages) {
  const kept = Object.keys(earlier).length > 0
  test(`a volume that fills up during the extraction gives the space prompt${kept ? ' and keeps the earlier install' : ''} (${language})`, {
    timeout: TIMEOUT,
    skip: noMountReason,
  }, async () => {
    await withMachine(async (machine, cleanup, started) => {
      // Room for the earlier install and the payload's bytes, but not for the payload's files,
      // which take whole pages: the free-space check passes and the disk fills near the end.
      const { total, pages } = payloadFiles()
      const room = Object.keys(earlier).length * 4096 + Math.ceil(total / 4096) * 4096
      assert.ok(pages > room, 'the fixture fills the volume')
      const volume = join(machine.root, 'volume')
      cleanup(mount(volume, `size=${room}`))
      const installed = join(volume, 'Velmora')
      if (kept) mkdirSync(installed)
      for (const [name, text] of Object.entries(earlier)) writeFileSync(join(installed, name), text)

      const installer = started(await install(machine, { folder: volume, language }))
      await confirmPrompt(installer, 'space', language, kept ? 'prompt-filled-up-earlier-kept' : 'prompt-filled-up')
      assert.match(installer.log, /decompress params:/)
      assert.match(installer.log, /onUnzipError: "\S/, "7-Zip's own message is in the log")
      assert.match(installer.log, new RegExp(`earlier install kept: ${kept}`))
      // The earlier install works as it did; nothing half-written is left beside it.
      assert.deepEqual(entries(installed), Object.keys(earlier).sort())
      for (const [name, text] of Object.entries(earlier)) assert.equal(readFileSync(join(installed, name), 'utf8'), text)
      // The custom-install toggle is closed again: one click opens the panel.
      const page = await installer.firstPage()
      await installer.clickAt(page.window, page.customInstall)
      await installer.mainWindow(555)
    })
  })
}

test('separators only fall back to the default folder, and "<folder>//" installs into its product folder', {
  timeout: TIMEOUT,
}, async () => {
  await withMachine(async (machine, cleanup, started) => {
    const installer = started(Installer.start({ display: x.display, machine }))
    await installer.mainWindow(420)
    await installer.openCustomPanel()
    await installer.typeInstallFolder('//')
    assert.equal(await installer.lineText(), join(machine.programFiles, 'Velmora'))

    const folder = join(machine.root, 'home-like')
    mkdirSync(folder)
    writeFileSync(join(folder, 'notes.txt'), 'mine')
    await installer.typeInstallFolder(`${folder}//`)
    assert.equal(await installer.lineText(), join(folder, 'Velmora'))
    await startInstall(installer)
    await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
    await installer.finishedPage()
    assert.deepEqual(entries(folder), ['Velmora', 'notes.txt'])
    assert.deepEqual(entries(join(folder, 'Velmora')), ['Velmora.exe', 'uninstall.exe', 'webView2'])
    const entry = readHive(machine)[uninstallKey]
    assert.deepEqual(entry.find(([name]) => name === 'InstallPath'), ['InstallPath', join(folder, 'Velmora')])
  })
})

const xdotool = (display, args) => promisify(execFile)('xdotool', args, { env: xEnv(display), timeout: 20000 })

// Drags with the left button from one screen point to another in a few steps.
async function drag(display, from, to) {
  const steps = 4
  const args = ['mousemove', String(from.x), String(from.y), 'mousedown', '1']
  for (let i = 1; i <= steps; i += 1) {
    args.push('mousemove', String(Math.round(from.x + ((to.x - from.x) * i) / steps)), String(Math.round(from.y + ((to.y - from.y) * i) / steps)))
  }
  await xdotool(display, [...args, 'mouseup', '1'])
}

// The window's pixels on a coarse grid, to compare two pictures of it.
async function pixelGrid(installer, window) {
  const image = await captureWindow(installer.display, window.id)
  const grid = []
  for (let y = 20; y < image.height - 20; y += 25) for (let x = 20; x < image.width - 20; x += 25) grid.push(image.rgb(x, y).join())
  return grid
}

test('while 7-Zip runs the window moves by its title strip and paints, and Escape and clicks do nothing', {
  timeout: TIMEOUT,
}, async () => {
  events.reset()
  await withMachine(async (machine, cleanup, started) => {
    const installer = started(await install(machine))
    const sevenZip = await waitFor('7-Zip extracting', () => processesNamed('7z').find((p) => p.args.includes('x')), {
      interval: 5,
      timeout: 60000,
    })
    process.kill(sevenZip.pid, 'SIGSTOP')
    try {
      const before = await installer.mainWindow(420)
      const picture = await pixelGrid(installer, before)
      // Most of the window off the screen's right edge and back: what comes back is painted anew.
      const grip = { x: before.x + 200, y: before.y + 27 }
      const edge = { x: 1270, y: grip.y + 40 }
      await drag(x.display, grip, edge)
      const moved = await waitFor('the window to follow the drag', async () => {
        const now = await installer.mainWindow(420)
        return now.x - before.x === edge.x - grip.x && now
      })
      await drag(x.display, { x: edge.x, y: edge.y }, grip)
      const back = await waitFor('the window to come back', async () => {
        const now = await installer.mainWindow(420)
        return now.x === before.x && now.y === before.y && now
      })
      assert.notEqual(moved.x, back.x)
      await waitFor('the window painted again', async () => (await pixelGrid(installer, back)).join() === picture.join(), { timeout: 10000 })
      // Other input is kept away: Escape would close the window, a click on the close button
      // would open the exit prompt.
      await pressKeys(x.display, 'Escape')
      await installer.clickAt(back, { x: 703, y: 27 })
      await photograph(x, back, join(artifactsDir, 'en-us'), 'installing-moved')
    } finally {
      process.kill(sevenZip.pid, 'SIGCONT')
    }
    await waitFor('the launcher in place', () => / is file/.test(installer.log), { timeout: 120000 })
    await installer.finishedPage()
    assert.equal(await installer.promptCount(), 0)
    assert.ok(!events.ids().includes('16-005'), 'no close event during the install')
    assert.ok(installer.running)
  })
})
