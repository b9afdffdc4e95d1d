// A racer that bind-mounts a folder of the user's over each folder of the install folder just as
// the removal opens it, and takes the mount away again at the removal's next open: the removal
// never enters what is mounted ahead of it, the user's folder keeps every file, and what the
// racer covered is named as left in place. mount_racer holds each open of the uninstaller until
// its mount is made, so the race is won on every run. The suite runs as root of its own
// namespaces, so that the racer may mount.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { after, before, test } from 'node:test'
import { processesNamed } from '../../e2e/machine.js'
import { Uninstaller, batchesEnded, makeInstalledMachine, startXServer, waitFor } from '../uninstaller.js'

const here = dirname(fileURLToPath(import.meta.url))
const racerBinary = process.env.VELMORA_MOUNT_RACER_BIN ?? join(here, '../../../../build/setup/tests/e2e-uninstaller/mount_racer')

let x
before(async () => {
  x = await startXServer({ windowManager: true, compositor: true })
})
after(() => x?.stop())

// The mount points below `folder`, deepest first.
const mountsBelow = (folder) =>
  readFileSync('/proc/self/mountinfo', 'utf8')
    .split('\n')
    .map((line) => line.split(' ')[4])
    .filter((point) => point?.startsWith(`${folder}/`))
    .reverse()

test('a folder of the user\'s mounted ahead of the walk keeps every file and is named as left', async () => {
  const machine = makeInstalledMachine({ files: 20 })
  const letters = join(machine.root, 'Documents')
  mkdirSync(letters)
  for (let i = 1; i <= 20; i += 1) writeFileSync(join(letters, `letter-${i}.txt`), `mine ${i}\n`)
  for (const folder of ['Velmora_Data', 'MonoBleedingEdge']) {
    mkdirSync(join(machine.install, folder, 'inner'), { recursive: true })
    writeFileSync(join(machine.install, folder, 'inner', 'part.bin'), 'game\n')
  }
  const uninstaller = new Uninstaller(machine, { display: x.display, prefix: [racerBinary, letters, machine.install, '--'] })
  try {
    await uninstaller.page('confirm')
    await uninstaller.click('confirm')
    await uninstaller.waitForLine('Percentage:  100')
    assert.deepEqual(readdirSync(letters).sort(), Array.from({ length: 20 }, (_, i) => `letter-${i + 1}.txt`).sort())
    for (let i = 1; i <= 20; i += 1) assert.equal(readFileSync(join(letters, `letter-${i}.txt`), 'utf8'), `mine ${i}\n`)
    await uninstaller.prompt()
    const raced = [...uninstaller.stderr.matchAll(/^mount_racer: mounted over (.*)$/gm)].map(([, path]) => path)
    assert.deepEqual(raced.sort(), ['MonoBleedingEdge', 'Velmora_Data', 'webView2'].map((name) => join(machine.install, name)))
    for (const path of raced) assert.match(uninstaller.stderr, new RegExp(`left in place: "${path}"`))
    await uninstaller.dismissPrompt()
    await uninstaller.page('complete')
    await uninstaller.click('complete')
    assert.deepEqual(await uninstaller.ended(), { code: 0, signal: null })
    await waitFor('the racer to take its mounts away', () => processesNamed('mount_racer').length === 0)

    assert.deepEqual(mountsBelow(machine.root), [])
    // What the racer covered is the product's and stays, with the entry, to be removed again.
    assert.equal(readFileSync(join(machine.install, 'Velmora_Data/inner/part.bin'), 'utf8'), 'game\n')
    assert.equal(machine.hasEntry(), true)
    assert.deepEqual(machine.links(), [])
  } finally {
    uninstaller.kill()
    for (const { pid } of processesNamed('mount_racer')) process.kill(pid, 'SIGKILL')
    await batchesEnded()
    for (const point of mountsBelow(machine.root)) execFileSync('umount', ['-l', point])
    machine.remove()
  }
})
