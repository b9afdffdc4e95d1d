// Paints the installer's pictures (pictures.mjs) into setup/installer/resources with the
// launcher's web engine. Run from the repository:
//   node tools/setup-art/installer/render-pictures.mjs
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { paintPictures } from '../../../launcher/web/art/painter.mjs'
import { PICTURES } from './pictures.mjs'

await paintPictures(PICTURES, join(dirname(fileURLToPath(import.meta.url)), '../../../setup/installer/resources'))
