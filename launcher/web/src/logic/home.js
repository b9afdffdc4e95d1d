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

export const STATES = { INITIAL: 8, DOWNLOAD: 1, UPDATE: 2, START: 3, EXTRACTING: 4, DOWNLOADING: 5, RETRY: 7 }
export const ERROR_KINDS = { DOWNLOAD: 7, EXTRACT: 9, NETWORK: 10 }
export const PROGRESS = { NONE: 0, DOWNLOAD: 1, EXTRACT: 2, FINISHED: 3 }

const POLL_MS = 300
const RETRY_DELAY_MS = 500
const CHECK_GUARD_MS = 1500
const MINIMIZE_DELAY_MS = 2000
const CONSOLE_CLICKS = 10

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

export function createHome({ t, openConsole }) {
  const state = reactive({
    uiState: STATES.INITIAL,
    busy: false,
    buttonText: '',
    progressPhase: PROGRESS.NONE,
    progressVisible: false,
    percent: 0,
    downloaded: '0',
    total: '0',
    speed: '',
    remaining: '',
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

  function setButton(key, busy) {
    state.buttonText = key
    state.busy = busy
  }

  function openError(kind) {
    state.errorKind = kind
    state.errorOpen = true
  }

  function retryLater() {
    state.uiState = STATES.RETRY
    setTimeout(() => setButton('home.tx40', false), RETRY_DELAY_MS)
  }

  function showRetry() {
    setButton('home.tx40', false)
    state.progressVisible = false
    state.progressPhase = PROGRESS.FINISHED
    state.uiState = STATES.RETRY
  }

  function stopFollowing() {
    clearInterval(timers.poll)
    timers.poll = null
  }

  function applyProgress(snapshot, preparing) {
    state.downloaded = snapshot.downloaded_size
    state.total = snapshot.total_size
    state.speed = speedText(snapshot.speed)
    state.remaining = remainingText(snapshot.remain_time, getSessionStorage('lang'), t)
    state.percent = percentOf(snapshot.progress)
    if (state.percent < 100) return
    if (preparing) state.buttonText = 'home.tx5'
    stopFollowing()
  }

  // Polls the launcher's progress snapshot until it reaches 100 % or is stopped; answers that
  // arrive after the stop are dropped.
  function follow(preparing) {
    stopFollowing()
    state.percent = 0
    state.progressVisible = true
    const timer = setInterval(() => {
      shell
        .invoke('get_download_progress')
        .then((text) => timers.poll === timer && applyProgress(JSON.parse(text), preparing))
        .catch(ignore)
    }, POLL_MS)
    timers.poll = timer
  }

  function adoptRecord(record) {
    state.packageRecord = record
    state.versionLabel = record.version
    setLocalStorage(INIT_INFO, JSON.stringify(record))
  }

  function applyVersionAnswer(record) {
    const stored = readLocalJson(INIT_INFO)
    if (record === null) {
      state.uiState = STATES.START
      state.buttonText = 'home.tx2'
      if (stored) {
        state.versionLabel = stored.version
        state.showInstallPath = false
      }
      return
    }
    if (!isRecord(record)) throw new Error('unexpected version answer')
    const update = stored !== null && record.version !== stored.version
    state.uiState = update ? STATES.UPDATE : STATES.DOWNLOAD
    state.buttonText = update ? 'home.tx3' : 'home.tx1'
    state.showInstallPath = !update
    adoptRecord(record)
  }

  async function versionCheck() {
    setButton('home.tx39', true)
    try {
      state.appVersion = await shell.getVersion()
      state.appName = await shell.getName()
      const record = await shell.invoke('request_app_version')
      state.busy = false
      applyVersionAnswer(record)
    } catch {
      retryLater()
    }
  }

  async function startCheck() {
    if (state.checkGuard) return
    state.checkGuard = true
    setTimeout(() => (state.checkGuard = false), CHECK_GUARD_MS)
    let record
    try {
      record = await shell.invoke('request_app_version')
    } catch {
      return retryLater()
    }
    if (record === null) return startGame()
    const stored = readLocalJson(INIT_INFO)
    if (!isRecord(record) || stored === null) return retryLater()
    if (record.version === stored.version) return startGame()
    adoptRecord(record)
    state.showInstallPath = false
    download()
  }

  function download() {
    state.busy = true
    state.showInstallPath = false
    shell.invoke('write_config_path', { content: state.installAddress }).catch(ignore)
    const record = state.packageRecord
    const args = { url: record.download_url, length: record.size, hash: record.md5, version: record.version }
    follow(true)
    state.buttonText = 'home.tx6'
    state.uiState = STATES.DOWNLOADING
    state.progressPhase = PROGRESS.DOWNLOAD
    shell.invoke('start_download_package', args).then(
      (value) => {
        if (value !== null) return
        state.busy = false
        extract()
      },
      () => {
        state.busy = false
        state.uiState = STATES.RETRY
        openError(ERROR_KINDS.DOWNLOAD)
        stopFollowing()
        const done = () => showRetry()
        shell.invoke('remove_downlode').then(done, done)
      },
    )
  }

  function extract() {
    state.busy = true
    state.showInstallPath = false
    state.buttonText = 'home.tx4'
    state.progressPhase = PROGRESS.EXTRACT
    state.uiState = STATES.EXTRACTING
    follow(false)
    shell.invoke('decompress_install_package', { remote: state.versionLabel }).then(
      () => {
        stopFollowing()
        state.progressPhase = PROGRESS.FINISHED
        state.uiState = STATES.START
        setButton('home.tx2', false)
      },
      () => {
        // The button stays in state 4, so a click runs the extraction again.
        stopFollowing()
        openError(ERROR_KINDS.EXTRACT)
        state.busy = false
      },
    )
  }

  function startGame() {
    setButton('home.tx43', true)
    timers.minimize = setTimeout(() => shell.minimize().catch(ignore), MINIMIZE_DELAY_MS)
    const ended = (completed) => {
      clearTimeout(timers.minimize)
      state.uiState = STATES.START
      setButton('home.tx2', false)
      if (completed && readLocalJson(LAUNCHER_SETTING)?.closeGameShow === true) shell.unminimize().catch(ignore)
    }
    shell.invoke('play_game').then(
      () => ended(true),
      () => ended(false),
    )
  }

  const clicks = {
    [STATES.DOWNLOAD]: () => (state.installOpen = true),
    [STATES.UPDATE]: download,
    [STATES.START]: startCheck,
    [STATES.EXTRACTING]: extract,
    [STATES.RETRY]: versionCheck,
  }

  function clickStart() {
    if (!state.busy) clicks[state.uiState]?.()
  }

  function onDebugWeb({ payload }) {
    const message = String(payload?.message ?? '')
    if (!message.includes('Network error')) return console.log('debugWeb', message)
    openError(ERROR_KINDS.NETWORK)
    stopFollowing()
    showRetry()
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

  // The screen's start-up, in order; returns the listeners' removers.
  function build() {
    shell.invoke('installed').then((value) => console.log('installed', value), ignore)
    state.launcherSetting = applySettingsRule()
    versionCheck()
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
    versionCheck,
    setInstallAddress,
    openError,
    // "decompression-fun": closes the install dialog; 1 starts the download.
    closeInstall(choice) {
      state.installOpen = false
      if (choice === 1) download()
    },
    // "search-game": the settings changed the install path.
    searchGame(path) {
      if (path) setInstallAddress(path)
      versionCheck()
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
