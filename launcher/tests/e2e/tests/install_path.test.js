// The install path as the page sets it and as a later start finds it: a folder that cannot be the
// install base is never stored, and one found stored never keeps the window from opening.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { accessSync, chmodSync, constants, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { Launcher, makeSandbox, startXServer, waitFor } from '../harness.js'

let x
before(async () => {
  x = await startXServer()
})
after(() => x.stop())

const pathFile = (sandbox) => join(sandbox.roaming, 'elauncher', '.install_path.txt')

async function launch(t, sandbox) {
  const launcher = await Launcher.start({ display: x.display, sandbox })
  t.after(() => launcher.stop())
  await launcher.connect()
  await waitFor('window "main" shown', async () => (await launcher.window()).some((w) => w.viewable))
  return launcher
}

// Ends the launcher the way a player does.
async function quit(launcher) {
  await launcher.evaluate('setTimeout(() => window.velmoraShell.close()), true')
  assert.deepEqual(await launcher.exited, { code: 0, signal: null })
}

// A folder the user running cannot write, or null where this user writes it anyway (root).
function readOnlyFolder(root) {
  const folder = join(root, 'read-only')
  mkdirSync(folder)
  chmodSync(folder, 0o555)
  try {
    accessSync(folder, constants.W_OK)
    return null
  } catch {
    return folder
  }
}

// Paths that cannot be the install base for the user running, each with the cause it is refused
// for, made in the sandbox's root.
function unusablePaths(root) {
  writeFileSync(join(root, 'a-file'), 'not a folder')
  mkdirSync(join(root, 'caches-file'))
  writeFileSync(join(root, 'caches-file', 'Caches'), 'not a folder')
  const cases = [
    { path: join(root, 'a-file'), cause: 'is not a folder' },
    { path: 'relative/base', cause: 'is not an absolute path' },
    { path: join(root, 'a'.repeat(5000)), cause: 'cannot be made a folder: File name too long (os error 36)' },
    { path: join(root, 'caches-file'), cause: 'cannot hold its Caches folder: File exists (os error 17)' },
    { path: '/proc', cause: 'cannot hold its Caches folder: ' },
  ]
  const readOnly = readOnlyFolder(root)
  if (readOnly) cases.push({ path: readOnly, cause: 'cannot hold its Caches folder: Permission denied (os error 13)' })
  return cases
}

test('write_config_path refuses a folder that cannot be the install base and keeps the stored one', async (t) => {
  const sandbox = makeSandbox({ copyProgram: true })
  t.after(() => sandbox.remove())
  const launcher = await launch(t, sandbox)

  for (const { path, cause } of unusablePaths(sandbox.root)) {
    const answer = await launcher.invoke('write_config_path', { content: path })
    assert.equal(answer.ok, false, path.slice(0, 80))
    assert.ok(answer.value.startsWith(`IO error: the install path ${cause}`), answer.value)
    assert.equal(readFileSync(pathFile(sandbox), 'utf8'), sandbox.base, 'the stored path stays')
  }
  assert.deepEqual(await launcher.invoke('installed'), { ok: true, value: false })
  await quit(launcher)

  const next = await launch(t, sandbox)
  assert.deepEqual(await next.invoke('get_launcher_install_path'), { ok: true, value: sandbox.base })
  // A folder that can be made is taken, made, and stored as sent.
  const chosen = join(sandbox.root, 'chosen', 'games')
  assert.deepEqual(await next.invoke('write_config_path', { content: chosen }), { ok: true, value: null })
  assert.equal(readFileSync(pathFile(sandbox), 'utf8'), chosen)
  assert.deepEqual(await next.invoke('get_launcher_install_path'), { ok: true, value: chosen })
})

test('a stored install path that cannot be used is logged, and the window opens with the default folder', async (t) => {
  const sandbox = makeSandbox({ copyProgram: true })
  t.after(() => sandbox.remove())
  const appFolder = dirname(sandbox.program)
  const planted = [join(sandbox.root, 'a-file'), '/proc']
  writeFileSync(planted[0], 'a file where the install base folder belongs')

  for (const path of planted) {
    writeFileSync(pathFile(sandbox), path)
    const launcher = await launch(t, sandbox)
    assert.deepEqual(await launcher.invoke('get_launcher_install_path'), { ok: true, value: appFolder })
    assert.equal(readFileSync(pathFile(sandbox), 'utf8'), appFolder)
    assert.ok(
      sandbox.readLog().includes(`WARN src/util/folders.cpp:`) &&
        sandbox.readLog().includes(`] the stored install path "${path}" is not used: IO error: the install path `),
      sandbox.readLog(),
    )
    await launcher.screenshot(`unusable-install-path-${planted.indexOf(path)}`)
    await quit(launcher)
  }
})
