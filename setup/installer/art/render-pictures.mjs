// Paints the installer's pictures (pictures.mjs) into resources with the launcher's web engine.
// Run from the repository: node setup/installer/art/render-pictures.mjs
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { paintPictures } from '../../../launcher/web/art/painter.mjs'
import { PICTURES } from './pictures.mjs'

await paintPictures(PICTURES, join(dirname(fileURLToPath(import.meta.url)), '../resources'))
