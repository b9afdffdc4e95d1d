// What the end-to-end suites share for driving real windows: waits, free ports, an X server of
// their own (optionally with a window manager), the X window list, and pointer and key input
// through xdotool. No dependencies beyond Node and the X tools that scripts/setup installs.
import { spawn, execFile } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createServer } from 'node:net'
import { promisify } from 'node:util'
import { crc32, deflateSync } from 'node:zlib'

const execFileAsync = promisify(execFile)
// A program's { stdout, stderr }, or a failure carrying both. The X tools answer at once; a
// deadline keeps a wedged one from holding a suite.
export const run = (program, args, options = {}) => execFileAsync(program, args, { timeout: 20000, ...options })

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

// Polls `probe` until it gives a truthy value, and gives that value; fails naming `what` once
// `timeout` ms have passed. `what` may be a function, read only on failure (to name what was
// seen by then).
export async function waitFor(what, probe, { timeout = 30000, interval = 100 } = {}) {
  const deadline = Date.now() + timeout
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${typeof what === 'function' ? what() : what}`)
    await sleep(interval)
  }
}

// The promise's value, or a failure naming `what` once `ms` have passed: a safety net, so that
// an event that never comes fails its test instead of holding the suite. `what` may be a
// function, read only on failure (to name what was learnt by then).
export function within(promise, what, ms = 60000) {
  let timer
  const deadline = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`timed out waiting for ${typeof what === 'function' ? what() : what}`)), ms)
  })
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer))
}

// Settles with { code, signal } once the child process has ended.
export const exitOf = (child) => new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })))

export function freePort() {
  return new Promise((done, fail) => {
    const server = createServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => done(port))
    })
  })
}

export const xEnv = (display) => ({ ...process.env, DISPLAY: display })

// An X server of our own, 1280 x 800, found through -displayfd; with `windowManager`, openbox
// runs on it so that windows are placed, minimised and closed as on a desktop; with
// `compositor`, xcompmgr blends translucent windows over the desktop (its plain grey) as a
// Windows desktop does, so that the screen shows their shadows, and the server keeps its screen
// in a file for `captureScreen`. It must not reset when its last client leaves: a program that
// connects during the reset is accepted and then never answered.
export async function startXServer({ windowManager = false, compositor = false } = {}) {
  const frameBufferDir = compositor ? mkdtempSync(join(tmpdir(), 'velmora-xvfb-')) : undefined
  const server = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-noreset', ...(compositor ? ['-fbdir', frameBufferDir] : [])],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
  )
  const display = await new Promise((done, fail) => {
    let text = ''
    server.stdio[3].on('data', (chunk) => {
      text += chunk
      if (text.includes('\n')) done(`:${text.trim()}`)
    })
    server.once('exit', (code) => fail(new Error(`Xvfb ended with ${code}`)))
    setTimeout(() => fail(new Error('Xvfb did not name its display within 30 s')), 30000).unref()
  })
  let manager
  if (windowManager) {
    manager = spawn('openbox', ['--sm-disable'], { env: xEnv(display), stdio: 'ignore' })
    let managerEnded = false
    manager.once('exit', () => (managerEnded = true))
    await waitFor('the window manager', async () => {
      if (managerEnded) throw new Error(`openbox ended on ${display}`)
      const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: xEnv(display) })
      return /window id/.test(stdout)
    })
  }
  let composer
  const frameBuffer = frameBufferDir && join(frameBufferDir, 'Xvfb_screen0')
  if (compositor) {
    composer = spawn('xcompmgr', [], { env: xEnv(display), stdio: 'ignore' })
    let composerEnded = false
    composer.once('exit', () => (composerEnded = true))
    // The screen turns from the server's black to the compositor's grey once it paints.
    await waitFor('the compositor', () => {
      if (composerEnded) throw new Error(`xcompmgr ended on ${display}`)
      const [r, g, b] = imageOfXwd(readFileSync(frameBuffer)).rgb(0, 0)
      return r > 0 && r === g && g === b
    })
  }
  return {
    display,
    frameBuffer,
    stop: () => {
      composer?.kill('SIGTERM')
      manager?.kill('SIGTERM')
      server.kill('SIGTERM')
      if (frameBufferDir) rmSync(frameBufferDir, { recursive: true, force: true })
    },
  }
}

// The screen as it is shown, from the frame buffer of a server started with `compositor`
// (xwd would put it together from the windows' own pixels, without the compositor's blending).
export function captureScreen(x) {
  return imageOfXwd(readFileSync(x.frameBuffer))
}

// An X tool fails with "Bad Window" or "Bad Drawable" (Xlib: "BadWindow", "BadDrawable") when a
// window it asks about has closed since it learnt the window's id.
const closedMeanwhile = (error) => /Bad ?(Window|Drawable)\b/.test(String(error.stderr ?? ''))

// The output of a tool that walks the window tree. A window that closes during the walk fails
// the whole walk, so it is walked again until it sees a tree that holds still, for at most
// `patience` ms; any other failure is the tool's answer.
async function walkTree(display, program, args, patience = 20000) {
  const deadline = Date.now() + patience
  for (;;) {
    try {
      return (await run(program, args, { env: xEnv(display) })).stdout
    } catch (error) {
      if (!closedMeanwhile(error) || Date.now() > deadline) throw error
    }
  }
}

// One window's size, absolute position and map state; none once it has closed.
async function describeWindow(display, id) {
  let stdout
  try {
    ;({ stdout } = await run('xwininfo', ['-id', id], { env: xEnv(display) }))
  } catch (error) {
    if (closedMeanwhile(error)) return undefined
    throw error
  }
  const field = (name) => Number(stdout.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1])
  return {
    id,
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    viewable: /Map State: IsViewable/.test(stdout),
  }
}

// The windows behind these ids that are still there when asked about.
async function describeWindows(display, ids) {
  const windows = []
  for (const id of ids) {
    const window = await describeWindow(display, id)
    if (window) windows.push(window)
  }
  return windows
}

// Every X window of that name, mapped or not: { id, x, y, width, height, viewable }, with the
// absolute position.
export async function windowsNamed(display, name) {
  const tree = await walkTree(display, 'xwininfo', ['-root', '-tree'])
  const quoted = name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  const pattern = new RegExp(`^\\s+(0x[0-9a-f]+) "${quoted}": `)
  const ids = tree.split('\n').flatMap((line) => line.match(pattern)?.[1] ?? [])
  return describeWindows(display, ids)
}

// A program's visible windows (by the process id they carry), in the same form.
export async function programWindows(display, pid) {
  let found
  try {
    found = await walkTree(display, 'xdotool', ['search', '--onlyvisible', '--pid', String(pid)])
  } catch (error) {
    // xdotool reports no match as a failure without a word
    if (error.code === 1 && !String(error.stderr).trim()) return []
    throw error
  }
  const windows = await describeWindows(display, found.split('\n').filter(Boolean))
  return windows.filter((w) => w.viewable)
}

export async function click(display, x, y, { button = 1, repeat = 1 } = {}) {
  await run('xdotool', ['mousemove', String(x), String(y), 'click', '--repeat', String(repeat), String(button)], {
    env: xEnv(display),
  })
}

export async function movePointer(display, x, y) {
  await run('xdotool', ['mousemove', String(x), String(y)], { env: xEnv(display) })
}

// Keys as xdotool names them ("ctrl+a", "Return", "Escape"), to the focused window.
export async function pressKeys(display, ...keys) {
  await run('xdotool', ['key', '--clearmodifiers', ...keys], { env: xEnv(display) })
}

// The build's helper that sends a window the close request a window manager sends when the
// user closes it (WM_DELETE_WINDOW).
const closeRequestProgram =
  process.env.VELMORA_CLOSE_REQUEST_BIN ?? join(dirname(fileURLToPath(import.meta.url)), '../../build/tools/e2e/close_request')

export async function requestClose(display, windowId) {
  await run(closeRequestProgram, [String(windowId)], { env: xEnv(display) })
}

export async function typeText(display, text) {
  await run('xdotool', ['type', '--delay', '20', text], { env: xEnv(display) })
}

// The pixels of one window (by id) or of the whole screen as the X server shows them:
// { width, height, rgb(x, y) -> [r, g, b] }.
export async function captureWindow(display, windowId) {
  const target = windowId ? ['-id', windowId] : ['-root']
  const { stdout } = await run('xwd', ['-silent', ...target], {
    env: xEnv(display),
    encoding: 'buffer',
    maxBuffer: 64 << 20,
  })
  return imageOfXwd(stdout)
}

// A PNG of one window (by id) or of the whole screen; with `area` ({ x, y, width, height }), of
// that part only.
export async function screenshot(display, file, windowId, area) {
  const image = await captureWindow(display, windowId)
  writeFileSync(file, pngOf(area ? { ...area, rgb: (x, y) => image.rgb(area.x + x, area.y + y) } : image))
}

// The bounding box and centre of the pixels in `area` ({ x, y, width, height }) that `match`
// ([r, g, b] -> bool) accepts; none when no pixel does.
export function findPixels(image, area, match) {
  let box
  for (let y = Math.max(0, area.y); y < Math.min(image.height, area.y + area.height); y += 1) {
    for (let x = Math.max(0, area.x); x < Math.min(image.width, area.x + area.width); x += 1) {
      if (!match(image.rgb(x, y))) continue
      box = box ?? { left: x, top: y, right: x, bottom: y }
      box.left = Math.min(box.left, x)
      box.right = Math.max(box.right, x)
      box.top = Math.min(box.top, y)
      box.bottom = Math.max(box.bottom, y)
    }
  }
  return box && { ...box, x: Math.round((box.left + box.right) / 2), y: Math.round((box.top + box.bottom) / 2) }
}

// An xwd dump (ZPixmap, 32 bits a pixel, as Xvfb gives).
function imageOfXwd(xwd) {
  const field = (i) => xwd.readUInt32BE(i * 4)
  const [headerSize, width, height] = [field(0), field(4), field(5)]
  const [byteOrder, bitsPerPixel, bytesPerLine, colourCount] = [field(7), field(11), field(12), field(19)]
  if (bitsPerPixel !== 32) throw new Error(`xwd gave ${bitsPerPixel} bits a pixel`)
  const pixels = headerSize + colourCount * 12
  const rgb = (x, y) => {
    const at = pixels + y * bytesPerLine + x * 4
    const value = byteOrder === 0 ? xwd.readUInt32LE(at) : xwd.readUInt32BE(at)
    return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff]
  }
  return { width, height, rgb }
}

// A PNG of an image ({ width, height, rgb(x, y) }).
export function pngOf(image) {
  const { width, height } = image
  const raw = Buffer.alloc((width * 3 + 1) * height)
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      raw.set(image.rgb(x, y), y * (width * 3 + 1) + 1 + x * 3)
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4)
    length.writeUInt32BE(data.length)
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data])
    const crc = Buffer.alloc(4)
    crc.writeUInt32BE(crc32(body))
    return Buffer.concat([length, body, crc])
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8 // bit depth
  header[9] = 2 // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

// The text on the clipboard, as a user's paste would get it.
export async function clipboardText(display) {
  const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard'], { env: xEnv(display), timeout: 10000 })
  return stdout
}

// Puts the text on the clipboard. xclip serves it from the background until another program
// takes the clipboard; that copy holds no pipe of ours open.
async function putOnClipboard(display, text) {
  const xclip = spawn('xclip', ['-i', '-selection', 'clipboard'], { env: xEnv(display), stdio: ['pipe', 'ignore', 'ignore'] })
  xclip.stdin.end(text)
  const { code, signal } = await within(exitOf(xclip), 'xclip to take the clipboard', 20000)
  if (code !== 0) throw new Error(`xclip -i ended with ${code ?? signal}`)
}

// The text that `copy` (the keys or clicks that copy in a program) puts on the clipboard. The
// clipboard holds a marker of ours first, so that the copy is seen to arrive; keys pressed on a
// loaded machine may reach a window before it has the focus, so a copy that does not arrive is
// made again.
export async function copiedText(display, copy, { attempts = 3 } = {}) {
  for (let attempt = 1; ; attempt += 1) {
    const marker = `clipboard marker ${process.pid}.${attempt}`
    await putOnClipboard(display, marker)
    await copy()
    const arrived = async () => {
      const text = await clipboardText(display)
      return text !== marker && { text }
    }
    try {
      return (await waitFor('the copied text on the clipboard', arrived, { timeout: 10000 })).text
    } catch (error) {
      if (attempt === attempts) throw error
    }
  }
}
