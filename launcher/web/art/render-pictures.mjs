// Paints the pictures of pictures.mjs into PNG files under src/assets (see painter.mjs).
// Run: node art/render-pictures.mjs
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { paintPictures } from './painter.mjs'
import { PICTURES } from './pictures.mjs'

await paintPictures(PICTURES, join(dirname(fileURLToPath(import.meta.url)), '../src/assets'))
