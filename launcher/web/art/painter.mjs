// Paints SVG pictures into PNG files with the launcher's own web engine, so they look as a
// window will show them. Needs a built launcher (VELMORA_BIN or build/bin/Velmora) and the
// end-to-end helpers' packages (tools/e2e).
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { startXServer } from '../../../tools/e2e/desktop.js'
import { Launcher, makeSandbox } from '../../../tools/e2e/launcher.js'

// An icon file holding one PNG picture (the format allows PNG data for any size up to 256).
function icoOf(png) {
  const header = Buffer.alloc(22)
  header.writeUInt16LE(1, 2) // type: icon
  header.writeUInt16LE(1, 4) // one picture
  const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)]
  header.writeUInt8(width >= 256 ? 0 : width, 6)
  header.writeUInt8(height >= 256 ? 0 : height, 7)
  header.writeUInt16LE(1, 10) // colour planes
  header.writeUInt16LE(32, 12) // bits per pixel
  header.writeUInt32LE(png.length, 14)
  header.writeUInt32LE(22, 18) // data offset
  return Buffer.concat([header, png])
}

// Runs in the page: draws the SVG at its own size and answers the PNG as base64.
const paint = (svg) => `new Promise((resolve, reject) => {
  const image = new Image()
  image.onload = () => {
    const canvas = document.createElement('canvas')
    canvas.width = image.naturalWidth
    canvas.height = image.naturalHeight
    canvas.getContext('2d').drawImage(image, 0, 0)
    resolve(canvas.toDataURL('image/png').split(',')[1])
  }
  image.onerror = () => reject(new Error('the picture does not load'))
  image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(${JSON.stringify(svg)})
})`

// Writes each picture of `pictures` (file name relative to `dir` -> SVG text) as a PNG; a name
// ending in ".ico" gets the PNG wrapped as a one-picture icon file.
export async function paintPictures(pictures, dir) {
  const x = await startXServer()
  const sandbox = makeSandbox()
  const launcher = await Launcher.start({ display: x.display, sandbox })
  try {
    await launcher.connect()
    for (const [name, svg] of Object.entries(pictures)) {
      const file = join(dir, name)
      mkdirSync(dirname(file), { recursive: true })
      const png = Buffer.from(await launcher.evaluate(paint(svg)), 'base64')
      writeFileSync(file, file.endsWith('.ico') ? icoOf(png) : png)
      console.log('painted', name)
    }
  } finally {
    await launcher.stop()
    sandbox.remove()
    x.stop()
  }
}
