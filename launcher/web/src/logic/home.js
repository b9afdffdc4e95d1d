// The home screen's package flow: version checks, download, extraction and game start, driven by
// launcher commands. The state is reactive; `Home` renders it and forwards clicks and events.
import { reactive } from 'vue'
import * as shell from '../shell.js'
import { storedChannel, usesPartnerNews } from '../channels.js'
import {
  INIT_INFO,
  LAUNCHER_SETTING,
  getSessionStorage,
  readLocalJson,
  setLocalStorage,
  setSessionStorage,
} from '../storage.js'
import { percentOf, remainingText, speedText } from './format.js'

// EXTRACT_FAILED: the extraction failed; a click runs it again, and unlike state 4 the title
// bar and the settings may clear the game files or change the install path meanwhile.
export const STATES = { INITIAL: 8, DOWNLOAD: 1, UPDATE: 2, START: 3, EXTRACTING: 4, DOWNLOADING: 5, EXTRACT_FAILED: 6, RETRY: 7 }
export const ERROR_KINDS = { DOWNLOAD: 7, EXTRACT: 9, NETWORK: 10 }
export const PROGRESS = { NONE: 0, DOWNLOAD: 1, EXTRACT: 2, FINISHED: 3 }

const POLL_MS = 300
const RETRY_DELAY_MS = 500
const CHECK_GUARD_MS = 1500
const MINIMIZE_DELAY_MS = 2000
const CONSOLE_CLICKS = 10

// The progress figures before the first reading of a download or an extraction.
const NO_READING = { percent: 0, downloaded: '0', total: '0', speed: '', remaining: '' }

const ignore = () => {}
const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)

// First start: minimising to the tray off. The second start turns it on, once.
export function applySettingsRule() {
  const stored = readLocalJson(LAUNCHER_SETTING)
  const setting = isRecord(stored) ? stored : { minFlag: false, closeGameShow: true, firstlogin: true }
  if (isRecord(stored) && stored.firstlogin === true) Object.assign(setting, { firstlogin: false, minFlag: true })
  setLocalStorage(LAUNCHER_SETTING, JSON.stringify(setting))
  return setting
}

// What the start button and the progress area show in each screen of the package flow, which
// starts in 'initial' with the fields as `createHome` sets them. A field that a screen leaves
// out keeps the value it had, so a failure leaves the last readings up.
const SCREENS = {
  checking: { buttonText: 'home.tx39', busy: true },
  checkFailed: { uiState: STATES.RETRY },
  retry: { uiState: STATES.RETRY, buttonText: 'home.tx40', busy: false, progress: PROGRESS.FINISHED },
  download: { uiState: STATES.DOWNLOAD, buttonText: 'home.tx1', busy: false, showInstallPath: true, installOpen: false },
  choosing: { uiState: STATES.DOWNLOAD, buttonText: 'home.tx1', busy: false, installOpen: true },
  update: { uiState: STATES.UPDATE, buttonText: 'home.tx3', busy: false, showInstallPath: false },
  start: { uiState: STATES.START, buttonText: 'home.tx2', busy: false, showInstallPath: false, progress: PROGRESS.FINISHED },
  startCheck: { uiState: STATES.START, buttonText: 'home.tx2', busy: false },
  playing: { uiState: STATES.START, buttonText: 'home.tx43', busy: true },
  downloading: {
    uiState: STATES.DOWNLOADING,
    buttonText: 'home.tx6',
    busy: true,
    showInstallPath: false,
    installOpen: false,
    progress: PROGRESS.DOWNLOAD,
  },
  preparing: { uiState: STATES.DOWNLOADING, buttonText: 'home.tx5', busy: true },
  downloadFailed: { uiState: STATES.RETRY, busy: false },
  extracting: {
    uiState: STATES.EXTRACTING,
    buttonText: 'home.tx4',
    busy: true,
    showInstallPath: false,
    progress: PROGRESS.EXTRACT,
  },
  extractFailed: { uiState: STATES.EXTRACT_FAILED, buttonText: 'home.tx40', busy: false, progress: PROGRESS.FINISHED },
  discarding: { buttonText: 'home.tx39', busy: true },
}

// Screen x event -> next screen. Events: the start-button click, the install dialog's answer, and
// the answers and failures of the launcher's commands. An event that a screen does not list
// changes nothing there, unless every screen takes it (ANY_SCREEN).
const TRANSITIONS = {
  checking: { latest: 'start', offer: 'download', newer: 'update', failed: 'checkFailed' },
  checkFailed: { delay: 'retry', click: 'checking' },
  retry: { click: 'checking' },
  download: { click: 'choosing' },
  choosing: { install: 'downloading', cancel: 'download' },
  update: { click: 'downloading' },
  start: { click: 'startCheck' },
  startCheck: { click: 'startCheck', latest: 'playing', newer: 'downloading', failed: 'checkFailed' },
  playing: { ended: 'start' },
  downloading: { full: 'preparing', downloaded: 'extracting' },
  preparing: { downloaded: 'extracting' },
  downloadFailed: { removed: 'retry', click: 'checking' },
  extracting: { extracted: 'start', failed: 'extractFailed' },
  // The package that failed to unpack goes with a clear of the game files, so the next
  // check offers a fresh download.
  extractFailed: { click: 'extracting', cleared: 'discarding' },
  discarding: { removed: 'checking' },
}
const ANY_SCREEN = { check: 'checking', cleared: 'checking', networkError: 'retry', downloadFailed: 'downloadFailed' }

export function createHome({ t, openConsole }) {
  const state = reactive({
    uiState: STATES.INITIAL,
    busy: false,
    buttonText: '',
    progressPhase: PROGRESS.NONE,
    progressVisible: false,
    ...NO_READING,
    versionLabel: '',
    showInstallPath: false,
    installAddress: '',
    packageRecord: {},
    errorOpen: false,
    errorKind: 0,
    settingsOpen: false,
    installOpen: false,
    secondNews: usesPartnerNews(storedChannel(1)),
    launcherSetting: {},
    logoClicks: 0,
    checkGuard: false,
    appName: '',
    appVersion: '',
  })
  const timers = { poll: null, minimize: null }
  let screen = 'initial'

  // Sets the fields that a screen derives; progress polling runs while a screen shows a
  // download or an extraction.
  function show(name) {
    const { progress, ...fields } = SCREENS[name]
    const moving = progress === PROGRESS.DOWNLOAD || progress === PROGRESS.EXTRACT
    Object.assign(state, fields)
    if (progress !== undefined) Object.assign(state, { progressPhase: progress, progressVisible: moving })
    if (moving) follow()
    else stopFollowing()
  }

  function go(event) {
    const next = TRANSITIONS[screen]?.[event] ?? ANY_SCREEN[event]
    if (!next) return
    screen = next
    show(next)
    onEnter[next]?.()
  }

  function openError(kind) {
    state.errorKind = kind
    state.errorOpen = true
  }

  function stopFollowing() {
    clearInterval(timers.poll)
    timers.poll = null
  }

  function applyProgress(snapshot) {
    state.downloaded = snapshot.downloaded_size
    state.total = snapshot.total_size
    state.speed = speedText(snapshot.speed)
    state.remaining = remainingText(snapshot.remain_time, getSessionStorage('lang'), t)
    state.percent = percentOf(snapshot.progress)
    if (state.percent < 100) return
    stopFollowing()
    go('full')
  }

  // Polls the launcher's progress snapshot until it reaches 100 % or is stopped; answers that
  // arrive after the stop are dropped. Every figure starts afresh, so none of an earlier
  // attempt's stays up beside the new one's.
  function follow() {
    stopFollowing()
    Object.assign(state, NO_READING)
    const timer = setInterval(() => {
      shell
        .invoke('get_download_progress')
        .then((text) => timers.poll === timer && applyProgress(JSON.parse(text)))
        .catch(ignore)
    }, POLL_MS)
    timers.poll = timer
  }

  function adoptRecord(record) {
    state.packageRecord = record
    state.versionLabel = record.version
    setLocalStorage(INIT_INFO, JSON.stringify(record))
  }

  // The event that a version answer means: the stored package is the latest, a record to offer,
  // or a failure for an answer that is neither.
  function versionEvent(record) {
    const stored = readLocalJson(INIT_INFO)
    if (record === null) {
      if (stored) state.versionLabel = stored.version
      return 'latest'
    }
    if (!isRecord(record)) return 'failed'
    adoptRecord(record)
    return stored !== null && record.version !== stored.version ? 'newer' : 'offer'
  }

  async function versionCheck() {
    let event
    try {
      state.appVersion = await shell.getVersion()
      state.appName = await shell.getName()
      const record = await shell.invoke('request_app_version')
      event = versionEvent(record)
    } catch {
      event = 'failed'
    }
    go(event)
  }

  // The check before a game start: the game starts unless the service offers another version
  // than the stored one, which is then downloaded.
  function startEvent(record) {
    if (record === null) return 'latest'
    const stored = readLocalJson(INIT_INFO)
    if (!isRecord(record) || stored === null) return 'failed'
    if (record.version === stored.version) return 'latest'
    adoptRecord(record)
    return 'newer'
  }

  function startCheck() {
    if (state.checkGuard) return
    state.checkGuard = true
    setTimeout(() => (state.checkGuard = false), CHECK_GUARD_MS)
    shell.invoke('request_app_version').then(
      (record) => go(startEvent(record)),
      () => go('failed'),
    )
  }

  function download() {
    shell.invoke('write_config_path', { content: state.installAddress }).catch(ignore)
    const record = state.packageRecord
    const args = { url: record.download_url, length: record.size, hash: record.md5, version: record.version }
    shell.invoke('start_download_package', args).then(
      (value) => value === null && go('downloaded'),
      () => {
        openError(ERROR_KINDS.DOWNLOAD)
        go('downloadFailed')
      },
    )
  }

  function extract() {
    shell.invoke('decompress_install_package', { remote: state.versionLabel }).then(
      () => go('extracted'),
      () => {
        openError(ERROR_KINDS.EXTRACT)
        go('failed')
      },
    )
  }

  function startGame() {
    timers.minimize = setTimeout(() => shell.minimize().catch(ignore), MINIMIZE_DELAY_MS)
    const ended = (completed) => {
      clearTimeout(timers.minimize)
      go('ended')
      if (completed && readLocalJson(LAUNCHER_SETTING)?.closeGameShow === true) shell.unminimize().catch(ignore)
    }
    shell.invoke('play_game').then(
      () => ended(true),
      () => ended(false),
    )
  }

  function removeDownload() {
    const removed = () => go('removed')
    shell.invoke('remove_downlode').then(removed, removed)
  }

  // The launcher commands that a screen starts when it is entered.
  const onEnter = {
    checking: versionCheck,
    checkFailed: () => setTimeout(() => go('delay'), RETRY_DELAY_MS),
    startCheck,
    playing: startGame,
    downloading: download,
    downloadFailed: removeDownload,
    extracting: extract,
    discarding: removeDownload,
  }

  function clickStart() {
    if (!state.busy) go('click')
  }

  function onDebugWeb({ payload }) {
    const message = String(payload?.message ?? '')
    if (!message.includes('Network error')) return console.log('debugWeb', message)
    openError(ERROR_KINDS.NETWORK)
    go('networkError')
  }

  function clickLogo() {
    state.logoClicks += 1
    if (state.logoClicks >= CONSOLE_CLICKS) openConsole()
  }

  function setInstallAddress(path) {
    state.installAddress = path
    setSessionStorage('installAddress', path)
  }

  async function pickInstallPath() {
    const folders = await shell.pickFolders().catch(() => null)
    if (folders) setInstallAddress(folders[0])
  }

  const checkAgain = () => go('check')

  // The screen's start-up, in order; returns the listeners' removers.
  function build() {
    shell.invoke('installed').then((value) => console.log('installed', value), ignore)
    state.launcherSetting = applySettingsRule()
    checkAgain()
    shell.invoke('get_launcher_install_path').then(setInstallAddress, ignore)
    return [
      shell.listen('debugWeb', onDebugWeb),
      shell.listen('closeGame', ({ payload }) => console.log('closeGame', payload?.message)),
    ]
  }

  function dispose() {
    stopFollowing()
    clearTimeout(timers.minimize)
  }

  return {
    state,
    build,
    dispose,
    clickStart,
    clickLogo,
    pickInstallPath,
    setInstallAddress,
    openError,
    // "decompression-fun": closes the install dialog; 1 starts the download.
    closeInstall(choice) {
      state.installOpen = false
      go(choice === 1 ? 'install' : 'cancel')
    },
    // "init-fun": the title bar cleared the game files.
    cleared: () => go('cleared'),
    // "search-game": the settings changed the install path.
    searchGame(path) {
      if (path) setInstallAddress(path)
      checkAgain()
    },
  }
}

// The progress lines as shown: the main line, the speed and the remaining time.
export function progressLines(state, t) {
  if (state.progressPhase === PROGRESS.DOWNLOAD) {
    return {
      main: `${t('home.tx8')} ${state.percent}% (${state.downloaded}/${state.total}) `,
      speed: `${t('home.tx44')} ${state.speed}`,
      remaining: `${t('home.tx10')} ${state.remaining}`,
    }
  }
  if (state.progressPhase === PROGRESS.EXTRACT) return { main: `${t('home.tx9')} ${state.percent}%` }
  return {}
}
