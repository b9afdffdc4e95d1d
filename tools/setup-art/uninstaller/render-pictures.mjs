// Paints the uninstaller's pictures (pictures.mjs) into setup/uninstaller/resources/bg with the
// launcher's web engine. Run from the repository:
//   node tools/setup-art/uninstaller/render-pictures.mjs
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { paintPictures } from '../../../launcher/web/art/painter.mjs'
import { PICTURES } from './pictures.mjs'

await paintPictures(PICTURES, join(dirname(fileURLToPath(import.meta.url)), '../../../setup/uninstaller/resources/bg'))
