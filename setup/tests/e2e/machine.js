// What the setup programs' end-to-end suites share: a machine of their own (registry hives,
// home and desktop, Programs folder, program files, temporary folder, lock folder), its registry hive files,
// the interface languages, the windows a program shows and the processes of the suite's PID
// namespace.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export { programWindows } from '../../../tools/e2e/desktop.js'

// The folders one setup program's run owns. `programFiles` stands for %ProgramW6432%.
export function makeMachine() {
  const root = mkdtempSync(join(tmpdir(), 'velmora-setup-e2e-'))
  const machine = {
    root,
    registry: join(root, 'registry'),
    home: join(root, 'home'),
    desktop: join(root, 'home', 'Desktop'),
    programs: join(root, 'programs'),
    programFiles: join(root, 'program-files'),
    temp: join(root, 'tmp'),
    runtime: join(root, 'runtime'),
    locks: join(root, 'locks'),
  }
  for (const folder of Object.values(machine).slice(1)) mkdirSync(folder, { recursive: true, mode: 0o700 })
  machine.env = {
    HOME: machine.home,
    XDG_CONFIG_HOME: join(machine.home, '.config'),
    XDG_DATA_HOME: join(machine.home, '.local/share'),
    XDG_CACHE_HOME: join(machine.home, '.cache'),
    XDG_RUNTIME_DIR: machine.runtime,
    // The machine-wide lock folder, of this machine alone.
    VELMORA_LOCK_ROOT: machine.locks,
    VELMORA_REGISTRY_ROOT: machine.registry,
    VELMORA_COMMON_PROGRAMS: machine.programs,
    ProgramW6432: machine.programFiles,
    TMPDIR: machine.temp,
  }
  machine.remove = () => rmSync(root, { recursive: true, force: true })
  return machine
}

// The hive file's keys: { keyPath: [[name, value], ...] } in their stored order.
export function readHive(machine, hive = 'HKEY_LOCAL_MACHINE') {
  const file = join(machine.registry, `${hive}.ini`)
  const keys = {}
  if (!existsSync(file)) return keys
  let current
  for (const line of readFileSync(file, 'utf8').split(/\r?\n/)) {
    const section = line.match(/^[ \t]*\[(.*)\][ \t]*$/)
    if (section) {
      current = keys[section[1].replace(/\\\\/g, '\\')] = []
    } else if (current && line.includes('=') && !/^[ \t]*[;#]/.test(line)) {
      const at = line.search(/(?<!\\)=/)
      const unescape = (text) => text.replace(/\\([\\nr=[;#])/g, (_, c) => ({ n: '\n', r: '\r' })[c] ?? c)
      current.push([unescape(line.slice(0, at)), unescape(line.slice(at + 1))])
    }
  }
  return keys
}

export const uninstallKey = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora'

export const languages = {
  'en-us': { LANGUAGE: 'en_US', LANG: 'en_US.UTF-8' },
  'ja-jp': { LANGUAGE: 'ja_JP', LANG: 'ja_JP.UTF-8' },
  'ko-kr': { LANGUAGE: 'ko_KR', LANG: 'ko_KR.UTF-8' },
  'zh-cn': { LANGUAGE: 'zh_CN', LANG: 'zh_CN.UTF-8' },
  'zh-tw': { LANGUAGE: 'zh_TW', LANG: 'zh_TW.UTF-8' },
}

// Locales whose first page must show a given catalogue's texts: `env` over the program's own
// environment (no language variable set but these), `shows` the language of `languages` above
// whose page it must look like.
export const FALLBACK_LOCALES = [
  { name: 'zh_HK', env: { LANG: 'zh_HK.UTF-8' }, shows: 'zh-tw' },
  { name: 'zh_MO', env: { LANG: 'zh_MO.UTF-8' }, shows: 'zh-tw' },
  { name: 'fr_FR-then-ja_JP', env: { LANGUAGE: 'fr_FR:ja_JP', LANG: 'fr_FR.UTF-8' }, shows: 'ja-jp' },
].map((locale) => ({ ...locale, env: { LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', LANG: '', ...locale.env } }))

// Writes a hive file as the registry layer keeps it: { keyPath: [[name, value], ...] }.
export function writeHive(machine, keys, hive = 'HKEY_LOCAL_MACHINE') {
  const escape = (text) => text.replace(/[\\\n\r]/g, (c) => ({ '\n': '\\n', '\r': '\\r' })[c] ?? `\\${c}`)
  const escapeName = (text) => escape(text).replace(/=/g, '\\=')
  const text = Object.entries(keys)
    .map(([key, values]) => `[${key}]\n${values.map(([name, value]) => `${escapeName(name)}=${escape(value)}\n`).join('')}\n`)
    .join('')
  writeFileSync(join(machine.registry, `${hive}.ini`), text)
}

// Processes of this PID namespace whose executable has the given file name: { pid, exe, args }.
export function processesNamed(name) {
  const found = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const exe = readlinkSync(`/proc/${entry}/exe`)
      if (exe.split('/').pop() !== name) continue
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').filter(Boolean)
      found.push({ pid: Number(entry), exe, args })
    } catch {
      // the process ended while we looked
    }
  }
  return found
}
