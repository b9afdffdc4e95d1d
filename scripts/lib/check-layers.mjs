// The layers of the C++ tree, checked on the files and on the build: every include line is resolved
// to the file that it opens, and every link of the CMake targets is read from a configure of the
// tree; both must follow the layer order below. Product code deletes, renames and writes only
// through platform/ (checkWrites). Run through scripts/check-layers.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, relative, resolve, sep } from 'node:path';

// From the bottom up. A layer's files include, and its targets link, only their own layer and the
// layers it uses (with the layers those use, and so on). `qt`: Qt may be included and linked there.
// A file belongs to the layer with the longest folder holding it; a target to the layer naming it.
const layers = [
  { name: 'foundation', folder: 'foundation', uses: [], targets: ['velmora_foundation'] },
  { name: 'platform', folder: 'platform', uses: [], targets: ['velmora_platform'] },
  { name: 'settings', folder: 'settings', uses: [], targets: ['velmora_build_settings'] },
  { name: 'base', folder: 'launcher/src/base', uses: ['foundation', 'platform', 'settings'], targets: ['velmora_base'] },
  { name: 'util', folder: 'launcher/src/util', uses: ['base'], targets: ['velmora_util'] },
  { name: 'process', folder: 'launcher/src/process', uses: ['base'], targets: ['velmora_process'] },
  { name: 'async_client', folder: 'launcher/src/async_client', uses: ['util'], targets: ['velmora_async_client'] },
  { name: 'profile', folder: 'launcher/src/profile', uses: ['async_client', 'process'], targets: ['velmora_profile'] },
  { name: 'unzip', folder: 'launcher/src/unzip', uses: ['util'], targets: ['velmora_unzip'] },
  { name: 'commands', folder: 'launcher/src/commands', uses: ['unzip', 'profile'], targets: ['velmora_commands', 'velmora_core'] },
  { name: 'shell', folder: 'launcher/src/shell', uses: ['commands'], qt: true, targets: ['velmora_shell'] },
  { name: 'web', folder: 'launcher/web', uses: [], qt: true, targets: ['velmora_web_assets'] },
  { name: 'launcher', folder: 'launcher/src', uses: ['shell', 'web'], qt: true, targets: ['Velmora'] },
  {
    name: 'common', folder: 'setup/common', uses: ['foundation', 'platform', 'settings'], qt: true,
    targets: ['velmora_setup_common', 'velmora_setup_tools'],
  },
  {
    name: 'installer', folder: 'setup/installer', uses: ['common'], qt: true,
    targets: ['Installer', 'velmora_install_path', 'rcc_object_payload'],
  },
  { name: 'uninstaller', folder: 'setup/uninstaller', uses: ['common'], qt: true, targets: ['uninstall', 'velmora_uninstaller'] },
];

// The folders that use the layers from outside (tests, benchmarks, tools): they may include and
// link any layer, no layer theirs; Qt only where marked.
const users = [
  { folder: 'testing' },
  { folder: 'platform/tests' },
  { folder: 'launcher/tests' },
  { folder: 'launcher/fuzz' },
  { folder: 'setup/tests', qt: true },
  { folder: 'bench' },
  { folder: 'tools' },
];

const sourceFolders = ['foundation', 'launcher', 'platform', 'settings', 'setup', 'bench', 'tools', 'testing'];
const sourceFile = /\.(cpp|hpp|h)$/;
const includeLine = /^\s*#\s*include\s*(([<"])([^>"]+)[>"])/;
const qtTarget = /^Qt\d*::/;

const byName = new Map(layers.map((layer) => [layer.name, layer]));
const byTarget = new Map(layers.flatMap((layer) => layer.targets.map((target) => [target, layer])));

// The layers `layer` may use: those it names and, through them, theirs.
function beneath(layer, seen = new Set()) {
  for (const name of layer.uses) {
    if (!seen.has(name)) {
      seen.add(name);
      beneath(byName.get(name), seen);
    }
  }
  return seen;
}

function mayUse(user, used) {
  return user === used || beneath(user).has(used.name);
}

// The layer or outside user whose folder holds `rel` (a path from the repository root).
function ownerOf(rel) {
  let best = null;
  for (const place of [...layers, ...users]) {
    if ((rel === place.folder || rel.startsWith(place.folder + '/')) && (!best || place.folder.length > best.folder.length)) {
      best = place;
    }
  }
  return best;
}

const isLayer = (place) => place && byName.get(place.name) === place;
const describe = (place) => (isLayer(place) ? place.name : place ? `${place.folder}/` : 'no layer');

// Configures the tree into `build` (kept between runs, so that later runs are quick) with a query
// of CMake's file API for the targets' include paths and a graphviz file of their links.
function configure(root, build) {
  mkdirSync(join(build, '.cmake/api/v1/query'), { recursive: true });
  writeFileSync(join(build, '.cmake/api/v1/query/codemodel-v2'), '');
  writeFileSync(join(build, 'CMakeGraphVizOptions.cmake'),
    'set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n');
  const run = spawnSync('cmake', ['-S', root, '-B', build, '-G', 'Ninja', `--graphviz=${join(build, 'links.dot')}`],
    { encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(`configuring the tree failed:\n${run.stdout}${run.stderr}`);
  }
}

const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

// Every include path of every target, in the order the targets list them, without repeats.
function includePaths(build) {
  const reply = join(build, '.cmake/api/v1/reply');
  const index = readdirSync(reply).filter((name) => name.startsWith('index-')).sort().at(-1);
  const codemodel = readJson(join(reply, readJson(join(reply, index)).reply['codemodel-v2'].jsonFile));
  const paths = new Set();
  for (const target of codemodel.configurations[0].targets) {
    for (const group of readJson(join(reply, target.jsonFile)).compileGroups ?? []) {
      for (const include of group.includes ?? []) paths.add(include.path);
    }
  }
  return [...paths];
}

// The links to libraries as [from, to] target names, and the names of the tree's own targets. The
// graph also holds the programs that a target's build runs or packs (Qt's code generators, the
// programs in the installer's payload); those are no links.
function links(build) {
  const text = readFileSync(join(build, 'links.dot'), 'utf8');
  const nodes = new Map();
  for (const [, id, label, shape] of text.matchAll(/"(node\d+)" \[ label = "([^"]*)", shape = (\w+) \]/g)) {
    nodes.set(id, { label, shape });
  }
  const edges = [...text.matchAll(/"(node\d+)" -> "(node\d+)"/g)]
    .map(([, from, to]) => [nodes.get(from), nodes.get(to)])
    .filter(([, to]) => to.shape !== 'egg')
    .map(([from, to]) => [from.label, to.label]);
  // Imported targets have a namespace; plain library names and files are drawn as septagons.
  const project = new Set([...nodes.values()].filter(({ label, shape }) => !label.includes('::') && shape !== 'septagon')
    .map(({ label }) => label));
  return { edges, project };
}

function checkLinks(build, report) {
  const { edges, project } = links(build);
  for (const [from, to] of edges) {
    const layer = byTarget.get(from);
    if (!layer) continue;
    const used = byTarget.get(to);
    if (used) {
      if (!mayUse(layer, used)) report(`the target ${from} (${layer.name}) links ${to} (${used.name}), which is not beneath it`);
    } else if (qtTarget.test(to)) {
      if (!layer.qt) report(`the target ${from} (${layer.name}) links ${to}, but Qt is not used there`);
    } else if (project.has(to)) {
      report(`the target ${from} (${layer.name}) links ${to}, which belongs to no layer (scripts/lib/check-layers.mjs lists them)`);
    }
  }
}

function* walk(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* walk(path);
    else if (entry.isFile() && sourceFile.test(entry.name)) yield path;
  }
}

function isFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

// Resolves include lines as the compiler does: a quoted name first beside the including file, then
// along the include paths. The repository root comes last, as the root that every target once saw:
// a path spelled from it opens nothing today, but it names the file it is meant to open.
function resolver(root, build, paths) {
  const inTree = (path) => path === root || path.startsWith(root + sep) || path === build || path.startsWith(build + sep);
  const project = [...paths.filter(inTree), root];
  const external = paths.filter((path) => !inTree(path));
  const qtRoots = external.filter((path) => existsSync(join(path, 'QtCore'))).map((path) => realpathSync(path) + sep);
  const cache = new Map();
  const resolveIn = (dirs, name) => {
    for (const dir of dirs) {
      const path = join(dir, name);
      if (isFile(path)) return realpathSync(path);
    }
    return null;
  };
  return (file, quoted, name) => {
    const key = `${quoted ? dirname(file) : ''}\0${name}`;
    if (!cache.has(key)) {
      const path = resolveIn([...(quoted ? [dirname(file)] : []), ...project, ...external], name);
      cache.set(key, path);
    }
    const path = cache.get(key);
    if (!path) return null;
    if (qtRoots.some((qt) => path.startsWith(qt))) return { qt: true, path };
    // A generated file stands for the source folder that its build folder mirrors.
    for (const top of [build, root]) {
      if (path.startsWith(top + sep)) return { rel: relative(top, path), path };
    }
    return null;
  };
}

// A layer's folder reached through an include root as "<folder name>/": its files are included by
// that prefix, and a bare name that the tree holds twice must carry it.
function prefixedFolders(root, paths) {
  const prefixed = new Set();
  for (const layer of layers) {
    const folder = join(root, layer.folder);
    if (paths.some((path) => existsSync(join(path, basename(folder))) && realpathSync(join(path, basename(folder))) === folder)) {
      prefixed.add(layer);
    }
  }
  return prefixed;
}

// What is wrong with an include line of a file of `owner` that opens `found`, if anything.
function includeProblem({ root, owner, spelled, name, found, prefixed, nameCount }) {
  if (found.qt) return owner?.qt ? null : `${describe(owner)} includes the Qt header ${spelled}, but uses no Qt`;
  if (!isLayer(owner)) return null;
  const used = ownerOf(found.rel);
  if (!isLayer(used) || !mayUse(owner, used)) return `${owner.name} includes ${found.rel} (${describe(used)}), which is not beneath it`;
  if (!name.includes('/') && used === owner && prefixed.has(owner) && nameCount.get(name) > 1) {
    const prefixedName = `${basename(owner.folder)}/${relative(join(root, owner.folder), found.path)}`;
    return `the tree holds more than one ${name}; include it as "${prefixedName}"`;
  }
  return null;
}

function checkIncludes(root, build, paths, files, report) {
  const nameCount = new Map();
  for (const file of files) nameCount.set(basename(file), (nameCount.get(basename(file)) ?? 0) + 1);
  const resolveInclude = resolver(root, build, paths);
  const prefixed = prefixedFolders(root, paths);
  for (const file of files) {
    const rel = relative(root, file);
    const owner = ownerOf(rel);
    readFileSync(file, 'utf8').split('\n').forEach((text, index) => {
      const match = includeLine.exec(text);
      if (!match) return;
      const [, spelled, open, name] = match;
      const found = resolveInclude(file, open === '"', name);
      const problem = found && includeProblem({ root, owner, spelled, name, found, prefixed, nameCount });
      if (problem) report(`${rel}:${index + 1}: ${problem}`);
    });
  }
}

// Product code deletes, renames and writes files only through platform/'s link-safe layer (its
// removal below a base folder, LinkSafeFolder, the atomic writer, File), which never follows a
// link or enters a mount on the way. Outside platform/ a layer's file must not call
// std::filesystem's remove, remove_all or rename (spelled in full, through a namespace alias or
// named by a using-declaration) nor open a file for writing by itself: an ofstream or fstream,
// fopen with a mode that writes (or one that is not a literal), or open, openat or creat with a
// flag that writes. The folders that use the layers from outside keep them for their fixtures.
const writeFlag = /\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b/;

// The text with its comments and the contents of its literals blanked, line breaks kept, so
// that a word in a comment or a message is no call.
function codeOf(text) {
  return text.replace(/\/\/[^\n]*|\/\*[\s\S]*?\*\/|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, (match) => {
    if (match.startsWith('"')) return `"${match.slice(1, -1).replace(/[^\n]/g, ' ')}"`;
    return match.replace(/[^\n]/g, ' ');
  });
}

// The argument text of the call whose opening parenthesis is at `open` in `code`.
function argumentsAt(code, open) {
  let depth = 0;
  for (let at = open; at < code.length; at += 1) {
    if (code[at] === '(') depth += 1;
    else if (code[at] === ')' && (depth -= 1) === 0) return code.slice(open + 1, at);
  }
  return code.slice(open + 1);
}

// Each way `text` (a file's whole text) deletes, renames or writes by itself: { at, what }.
function directWrites(text) {
  const code = codeOf(text);
  const found = [];
  const add = (at, what) => found.push({ at, what });
  const aliases = [...code.matchAll(/\bnamespace\s+(\w+)\s*=\s*(?:::)?std::filesystem\s*;/g)].map(([, alias]) => alias);
  const through = ['(?:::)?std::filesystem', ...aliases].join('|');
  for (const match of code.matchAll(new RegExp(`(?<![\\w:])(${through})::(remove_all|remove|rename)\\s*\\(`, 'g'))) {
    add(match.index, `std::filesystem::${match[2]}`);
  }
  for (const match of code.matchAll(/\busing\s+(?:::)?std::filesystem::(remove_all|remove|rename)\s*;/g)) {
    add(match.index, `std::filesystem::${match[1]}`);
  }
  for (const match of code.matchAll(/(?<![\w.>])(?:std::)?(w?ofstream|w?fstream|basic_ofstream|basic_fstream)\b/g)) {
    add(match.index, `std::${match[1]}`);
  }
  for (const match of code.matchAll(/(?<![\w.>]|\w::)(?:(?:::)?std::|::)?(fopen|freopen|fopen64)\s*\(/g)) {
    const args = argumentsAt(text, match.index + match[0].length - 1);
    const mode = /,\s*"([^"]*)"\s*(?:,|$)/.exec(args);
    if (!mode || /[wa+]/.test(mode[1])) add(match.index, `${match[1]} for writing`);
  }
  for (const match of code.matchAll(/(?<![\w.>]|\w::)(?:::)?(open|openat|open64|openat64|creat)\s*\(/g)) {
    const args = argumentsAt(code, match.index + match[0].length - 1);
    if (match[1] === 'creat' || writeFlag.test(args)) add(match.index, `${match[1]} for writing`);
  }
  return found;
}

function checkWrites(root, files, report) {
  for (const file of files) {
    const rel = relative(root, file);
    const owner = ownerOf(rel);
    if (!isLayer(owner) || owner.name === 'platform') continue;
    const text = readFileSync(file, 'utf8');
    for (const { at, what } of directWrites(text)) {
      const line = text.slice(0, at).split('\n').length;
      report(`${rel}:${line}: ${owner.name} calls ${what}; deletes, renames and writes go through platform/'s link-safe layer`);
    }
  }
}

function checkLayers(root, build) {
  root = realpathSync(root);
  mkdirSync(build, { recursive: true });
  build = realpathSync(build);
  configure(root, build);
  const problems = [];
  const report = (text) => problems.push(text);
  const files = sourceFolders.filter((folder) => existsSync(join(root, folder))).flatMap((folder) => [...walk(join(root, folder))]);
  checkLinks(build, report);
  checkIncludes(root, build, includePaths(build), files, report);
  checkWrites(root, files, report);
  return problems;
}

const root = resolve(process.argv[2] ?? '.');
try {
  const problems = checkLayers(root, join(root, 'build-layers'));
  for (const problem of problems) console.error(`check-layers: ${problem}`);
  if (problems.length) process.exit(1);
  console.log('check-layers: every include and every link follows the layers, and product code deletes and writes only through platform/');
} catch (error) {
  console.error(`check-layers: ${error.message}`);
  process.exit(2);
}
