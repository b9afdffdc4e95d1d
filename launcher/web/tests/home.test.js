import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import * as shell from './fake_shell.js'
import { i18n } from '../src/i18n.js'
import { STATES, createHome, progressLines } from '../src/logic/home.js'
import { openDebugConsole } from '../src/logic/debug_console.js'

vi.mock('../src/shell.js', () => import('./fake_shell.js'))
const consoles = vi.hoisted(() => [])
vi.mock('vconsole', () => ({
  default: class {
    constructor(options) {
      this.options = options
      this.shown = 0
      consoles.push(this)
    }
    show() {
      this.shown += 1
    }
  },
}))

const { resolveCall, rejectCall, callsOf, settled } = shell
const t = (key) => i18n.global.t(key)
const record = (version, extra = {}) => ({ version, download_url: `http://pkg.test/${version}.zip`, md5: `hash-${version}`, size: 1000, ...extra })

let openConsole
function newHome() {
  openConsole = vi.fn()
  return createHome({ t, openConsole })
}

// A home screen built with an install path of /games, waiting on its first version check.
async function builtHome() {
  shell.answerAlways('installed', false)
  shell.answerAlways('get_launcher_install_path', '/games')
  const home = newHome()
  home.build()
  await settled()
  return home
}

const storedVersion = () => JSON.parse(localStorage.getItem('initInfo')).version

async function answerCheck(answer) {
  if (answer instanceof Error) rejectCall('request_app_version', answer.message)
  else resolveCall('request_app_version', answer)
  await settled()
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.useFakeTimers()
  shell.reset()
  localStorage.clear()
  sessionStorage.clear()
  i18n.global.locale.value = 'en_us'
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('version check', () => {
  it.each([
    ['nothing stored, null answer', null, null, { uiState: 3, buttonText: 'home.tx2', versionLabel: '', showInstallPath: false }],
    ['nothing stored, a record', null, record('1.2.0'), { uiState: 1, buttonText: 'home.tx1', versionLabel: '1.2.0', showInstallPath: true }],
    ['1.2.0 stored, null answer', record('1.2.0'), null, { uiState: 3, buttonText: 'home.tx2', versionLabel: '1.2.0', showInstallPath: false }],
    ['1.1.0 stored, 1.2.0 offered', record('1.1.0'), record('1.2.0'), { uiState: 2, buttonText: 'home.tx3', versionLabel: '1.2.0', showInstallPath: false }],
    ['1.2.0 stored, 1.2.0 offered', record('1.2.0'), record('1.2.0'), { uiState: 1, buttonText: 'home.tx1', versionLabel: '1.2.0', showInstallPath: true }],
  ])('%s', async (_, stored, answer, expected) => {
    if (stored) localStorage.setItem('initInfo', JSON.stringify(stored))
    const home = await builtHome()
    expect(home.state).toMatchObject({ uiState: 8, buttonText: 'home.tx39', busy: true })
    await answerCheck(answer)
    expect(home.state).toMatchObject({ ...expected, busy: false })
    expect(JSON.parse(localStorage.getItem('initInfo'))).toEqual(answer ?? stored)
    expect(home.state.appName).toBe('Velmora')
    expect(home.state.appVersion).toBe('1.0.19')
  })

  it('turns a rejected check into a clickable "Retry" after 500 ms that checks again', async () => {
    const home = await builtHome()
    await answerCheck(new Error('IO error: refused'))
    expect(home.state).toMatchObject({ uiState: STATES.RETRY, busy: true, buttonText: 'home.tx39' })
    await vi.advanceTimersByTimeAsync(499)
    expect(home.state.busy).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(home.state).toMatchObject({ buttonText: 'home.tx40', busy: false })
    home.clickStart()
    await settled()
    expect(callsOf('request_app_version')).toHaveLength(2)
  })

  it('takes the install path from the launcher into the session', async () => {
    const home = await builtHome()
    expect(home.state.installAddress).toBe('/games')
    expect(sessionStorage.getItem('installAddress')).toBe('/games')
  })
})

describe('settings rule at start-up', () => {
  it.each([
    ['absent', null, { minFlag: false, closeGameShow: true, firstlogin: true }],
    ['second start', { minFlag: false, closeGameShow: true, firstlogin: true }, { minFlag: true, closeGameShow: true, firstlogin: false }],
    ['later starts', { minFlag: false, closeGameShow: false, firstlogin: false }, { minFlag: false, closeGameShow: false, firstlogin: false }],
  ])('%s', async (_, stored, expected) => {
    if (stored) localStorage.setItem('launcherSeting', JSON.stringify(stored))
    await builtHome()
    expect(JSON.parse(localStorage.getItem('launcherSeting'))).toEqual(expected)
  })
})

// Drives a home screen to state 3 with version 1.2.0 installed.
async function startState() {
  localStorage.setItem('initInfo', JSON.stringify(record('1.2.0')))
  const home = await builtHome()
  await answerCheck(null)
  expect(home.state.uiState).toBe(STATES.START)
  return home
}

describe('package flow', () => {
  it('an update click downloads the offered record, then extracts it and offers Start', async () => {
    localStorage.setItem('initInfo', JSON.stringify(record('1.1.0')))
    const home = await builtHome()
    await answerCheck(record('1.2.0', { size: 4096 }))
    home.clickStart()
    await settled()
    expect(callsOf('write_config_path')[0].args).toEqual({ content: '/games' })
    expect(callsOf('start_download_package')[0].args).toEqual({ url: 'http://pkg.test/1.2.0.zip', length: 4096, hash: 'hash-1.2.0', version: '1.2.0' })
    expect(home.state).toMatchObject({ uiState: STATES.DOWNLOADING, busy: true, buttonText: 'home.tx6', progressPhase: 1 })
    resolveCall('start_download_package', null)
    await settled()
    expect(callsOf('decompress_install_package')[0].args).toEqual({ remote: '1.2.0' })
    expect(home.state).toMatchObject({ uiState: STATES.EXTRACTING, busy: true, buttonText: 'home.tx4', progressPhase: 2 })
    resolveCall('decompress_install_package', null)
    await settled()
    expect(home.state).toMatchObject({ uiState: STATES.START, busy: false, buttonText: 'home.tx2', progressPhase: 3 })
  })

  it('the start check downloads a newer record with its own arguments and extracts that version', async () => {
    const home = await startState()
    home.clickStart()
    await answerCheck(record('1.3.0', { size: 77 }))
    expect(JSON.parse(localStorage.getItem('initInfo')).version).toBe('1.3.0')
    expect(callsOf('start_download_package')[0].args).toEqual({ url: 'http://pkg.test/1.3.0.zip', length: 77, hash: 'hash-1.3.0', version: '1.3.0' })
    resolveCall('start_download_package', null)
    await settled()
    expect(callsOf('decompress_install_package')[0].args).toEqual({ remote: '1.3.0' })
  })

  it.each([
    ['a rejection', new Error('IO error'), true],
    ['a record while nothing is stored', record('1.3.0'), false],
  ])('the start check turns %s into Retry', async (_, answer, keepStored) => {
    const home = await startState()
    if (!keepStored) localStorage.removeItem('initInfo')
    home.clickStart()
    await answerCheck(answer)
    await vi.advanceTimersByTimeAsync(500)
    expect(home.state).toMatchObject({ uiState: STATES.RETRY, buttonText: 'home.tx40', busy: false })
    expect(callsOf('start_download_package')).toHaveLength(0)
  })

  it('two Start clicks within 1.5 s make one check; a click after that checks again', async () => {
    const home = await startState()
    home.clickStart()
    await vi.advanceTimersByTimeAsync(1000)
    home.clickStart()
    await settled()
    expect(callsOf('request_app_version')).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(500)
    home.clickStart()
    await settled()
    expect(callsOf('request_app_version')).toHaveLength(3)
  })

  it('a failed download shows error 7, removes the download and offers Retry without progress', async () => {
    const home = await startState()
    home.clickStart()
    await answerCheck(record('1.3.0'))
    rejectCall('start_download_package', 'SHA sum mismatch: abc')
    await settled()
    expect(home.state).toMatchObject({ uiState: STATES.RETRY, errorOpen: true, errorKind: 7, busy: false })
    expect(home.state.buttonText).toBe('home.tx6')
    resolveCall('remove_downlode', null)
    await settled()
    expect(home.state).toMatchObject({ buttonText: 'home.tx40', busy: false, progressVisible: false, progressPhase: 3 })
    await vi.advanceTimersByTimeAsync(900)
    expect(callsOf('get_download_progress')).toHaveLength(0)
  })

  it('a "Network error" message opens error 10 and Retry; the later rejection turns the dialog to kind 7', async () => {
    const home = await startState()
    home.clickStart()
    await answerCheck(record('1.3.0'))
    shell.emit('debugWeb', 'Network error: connection refused')
    expect(home.state).toMatchObject({ uiState: STATES.RETRY, errorOpen: true, errorKind: 10, buttonText: 'home.tx40', busy: false, progressVisible: false, progressPhase: 3 })
    rejectCall('start_download_package', 'Network error: connection refused')
    await settled()
    expect(home.state.errorKind).toBe(7)
  })

  it('other launcher messages change nothing', async () => {
    const home = await startState()
    shell.emit('debugWeb', '解压成功')
    expect(home.state).toMatchObject({ uiState: STATES.START, errorOpen: false })
  })

  // A download of 1.3.0 from state 3 whose extraction the launcher rejects.
  async function failedExtraction() {
    const home = await startState()
    home.clickStart()
    await answerCheck(record('1.3.0'))
    resolveCall('start_download_package', null)
    await settled()
    rejectCall('decompress_install_package', 'IO error: disk full')
    await settled()
    return home
  }

  it('a failed extraction shows error 9, hides the progress, stops polling and offers Retry that extracts again', async () => {
    const home = await failedExtraction()
    expect(home.state).toMatchObject({ uiState: STATES.EXTRACT_FAILED, errorOpen: true, errorKind: 9, busy: false, buttonText: 'home.tx40' })
    expect(home.state).toMatchObject({ progressVisible: false, progressPhase: 3 })
    expect(progressLines(home.state, t)).toEqual({})
    const polls = callsOf('get_download_progress').length
    await vi.advanceTimersByTimeAsync(900)
    expect(callsOf('get_download_progress')).toHaveLength(polls)
    home.clickStart()
    expect(callsOf('decompress_install_package')).toHaveLength(2)
    expect(callsOf('decompress_install_package')[1].args).toEqual({ remote: '1.3.0' })
    expect(home.state).toMatchObject({ uiState: STATES.EXTRACTING, busy: true, buttonText: 'home.tx4', progressPhase: 2 })
    resolveCall('decompress_install_package', null)
    await settled()
    expect(home.state).toMatchObject({ uiState: STATES.START, buttonText: 'home.tx2', busy: false })
  })

  it.each([
    ['after a failed extraction, removes the package before the check', failedExtraction, true],
    ['in state 3, only checks again', startState, false],
  ])('a completed clear %s', async (_, reach, removesPackage) => {
    const home = await reach()
    const checks = callsOf('request_app_version').length
    home.cleared()
    await settled()
    if (removesPackage) {
      expect(home.state).toMatchObject({ busy: true, buttonText: 'home.tx39' })
      expect(callsOf('request_app_version')).toHaveLength(checks)
      resolveCall('remove_downlode', null)
      await settled()
    }
    expect(callsOf('remove_downlode')).toHaveLength(removesPackage ? 1 : 0)
    expect(callsOf('request_app_version')).toHaveLength(checks + 1)
    await answerCheck(record(storedVersion()))
    expect(home.state).toMatchObject({ uiState: STATES.DOWNLOAD, buttonText: 'home.tx1', busy: false, showInstallPath: true })
  })

  it('the first-start Download click opens the install dialog; Install starts the download', async () => {
    const home = await builtHome()
    await answerCheck(record('1.2.0'))
    home.clickStart()
    expect(home.state.installOpen).toBe(true)
    expect(callsOf('start_download_package')).toHaveLength(0)
    home.closeInstall(1)
    expect(home.state.installOpen).toBe(false)
    expect(callsOf('start_download_package')).toHaveLength(1)
  })

  it('ignores clicks while busy and in the initial state', async () => {
    const home = await builtHome()
    home.clickStart()
    await answerCheck(record('1.2.0'))
    expect(home.state.installOpen).toBe(false)
  })
})

describe('progress following', () => {
  // A download in progress with the language `lang` stored.
  async function downloading(lang) {
    sessionStorage.setItem('lang', lang)
    i18n.global.locale.value = lang
    const home = await startState()
    home.clickStart()
    await answerCheck(record('1.3.0'))
    return home
  }

  const snapshot = (progress, extra = {}) =>
    JSON.stringify({ progress, speed: '1.50 MiB/s', downloaded_size: '12.35 MB', total_size: '24.70 MB', remain_time: '3 minutes', ...extra })

  async function poll(text) {
    await vi.advanceTimersByTimeAsync(300)
    resolveCall('get_download_progress', text)
    await settled()
  }

  it.each([
    ['en_us', 'Download game resources 45.67% (12.35 MB/24.70 MB) ', 'Speed 1.50 MB/s', 'Estimated time: 3 minutes'],
    ['ko_kr', '게임 리소스 다운로드 45.67% (12.35 MB/24.70 MB) ', '속도 1.50 MB/s', '예상 시간: 3 분'],
  ])('shows the download lines in %s', async (lang, main, speed, remaining) => {
    const home = await downloading(lang)
    await poll(snapshot(0.4567))
    expect(progressLines(home.state, t)).toEqual({ main, speed, remaining })
    expect(home.state.progressVisible).toBe(true)
  })

  it.each([
    ['1 year 2 months 3 weeks 4 days', '1 년 2 월 3 주 4 일'],
    ['5 hours 1 minute 30 seconds', '5 시 1 분 30 초'],
  ])('writes the Korean unit words: %s', async (remain, expected) => {
    const home = await downloading('ko_kr')
    await poll(snapshot(0.1, { remain_time: remain, speed: '812 KiB/s' }))
    expect(home.state.remaining).toBe(expected)
    expect(home.state.speed).toBe('812 KB/s')
  })

  it('writes the percentage with at most two decimals and no trailing zeros', async () => {
    const home = await downloading('en_us')
    await poll(snapshot(0.125))
    expect(progressLines(home.state, t).main).toBe('Download game resources 12.5% (12.35 MB/24.70 MB) ')
  })

  it('ignores failed or unreadable polls and stops with "Preparing…" at 100 %', async () => {
    const home = await downloading('en_us')
    await vi.advanceTimersByTimeAsync(300)
    rejectCall('get_download_progress', 'gone')
    await poll('not json')
    expect(home.state.percent).toBe(0)
    await poll(snapshot(1))
    expect(home.state).toMatchObject({ percent: 100, buttonText: 'home.tx5' })
    const polls = callsOf('get_download_progress').length
    await vi.advanceTimersByTimeAsync(1200)
    expect(callsOf('get_download_progress')).toHaveLength(polls)
  })

  it('starts every figure of a new download from its own first reading', async () => {
    const home = await downloading('en_us')
    await poll(snapshot(0.9997, { downloaded_size: '237.60 kB', total_size: '237.66 kB', remain_time: '0 seconds' }))
    resolveCall('start_download_package', null)
    await settled()
    await poll(snapshot(0.5, { downloaded_size: '3 B', total_size: '6 B' }))
    rejectCall('decompress_install_package', 'IO error: disk full')
    await settled()
    home.cleared()
    resolveCall('remove_downlode', null)
    await settled()
    await answerCheck(record('1.3.0'))
    home.clickStart()
    home.closeInstall(1)
    expect(callsOf('start_download_package')).toHaveLength(2)
    expect(progressLines(home.state, t)).toEqual({
      main: 'Download game resources 0% (0/0) ',
      speed: 'Speed ',
      remaining: 'Estimated time: ',
    })
    await poll(snapshot(0.25, { downloaded_size: '59.42 kB', total_size: '237.66 kB', remain_time: '8 seconds' }))
    expect(progressLines(home.state, t)).toEqual({
      main: 'Download game resources 25% (59.42 kB/237.66 kB) ',
      speed: 'Speed 1.50 MB/s',
      remaining: 'Estimated time: 8 seconds',
    })
  })

  it('shows the extraction line without the speed line', async () => {
    const home = await downloading('en_us')
    resolveCall('start_download_package', null)
    await settled()
    await poll(snapshot(0.5))
    expect(progressLines(home.state, t)).toEqual({ main: 'Extracting… 50%' })
    expect(home.state.buttonText).toBe('home.tx4')
  })
})

describe('game start', () => {
  async function playing(setting) {
    const home = await startState()
    localStorage.setItem('launcherSeting', JSON.stringify(setting))
    home.clickStart()
    await answerCheck(null)
    expect(home.state).toMatchObject({ busy: true, buttonText: 'home.tx43' })
    return home
  }
  const windowOps = () => shell.windowCalls.map((c) => c.method)

  it('minimises after 2 s and comes back when the game ends with closeGameShow on', async () => {
    const home = await playing({ minFlag: true, closeGameShow: true, firstlogin: false })
    await vi.advanceTimersByTimeAsync(1999)
    expect(windowOps()).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(windowOps()).toEqual(['minimize'])
    shell.emit('closeGame', 'closeGame')
    expect(home.state.busy).toBe(true)
    resolveCall('play_game', null)
    await settled()
    expect(windowOps()).toEqual(['minimize', 'unminimize'])
    expect(home.state).toMatchObject({ uiState: STATES.START, busy: false, buttonText: 'home.tx2' })
  })

  it.each([
    ['ends', true],
    ['fails', false],
  ])('stays minimised when the game %s with closeGameShow off', async (_, completes) => {
    const home = await playing({ minFlag: false, closeGameShow: false, firstlogin: false })
    await vi.advanceTimersByTimeAsync(2000)
    if (completes) resolveCall('play_game', null)
    else rejectCall('play_game', 'x')
    await settled()
    expect(windowOps()).toEqual(['minimize'])
    expect(home.state).toMatchObject({ busy: false, buttonText: 'home.tx2' })
  })

  it('cancels the pending minimise when the game ends within 2 s', async () => {
    await playing({ minFlag: false, closeGameShow: true, firstlogin: false })
    resolveCall('play_game', null)
    await settled()
    await vi.advanceTimersByTimeAsync(3000)
    expect(windowOps()).toEqual(['unminimize'])
  })
})

describe('logo clicks', () => {
  it('open the debug console from the tenth click on', async () => {
    const home = await builtHome()
    for (let i = 0; i < 9; i += 1) home.clickLogo()
    expect(openConsole).not.toHaveBeenCalled()
    home.clickLogo()
    home.clickLogo()
    expect(openConsole).toHaveBeenCalledTimes(2)
  })

  it('keep one console with its panels, showing it again on later clicks', async () => {
    await Promise.all([openDebugConsole(), openDebugConsole()])
    await openDebugConsole()
    expect(consoles).toHaveLength(1)
    expect(consoles[0].options.defaultPlugins).toEqual(['system', 'network', 'element', 'storage'])
    expect(consoles[0].shown).toBe(3)
  })
})

describe('install path link', () => {
  it('takes the first chosen folder; a cancelled picker changes nothing', async () => {
    const home = await builtHome()
    await home.pickInstallPath()
    expect(home.state.installAddress).toBe('/games')
    shell.chooseFolders(['/data/one', '/data/two'])
    await home.pickInstallPath()
    expect(home.state.installAddress).toBe('/data/one')
    expect(sessionStorage.getItem('installAddress')).toBe('/data/one')
  })
})
