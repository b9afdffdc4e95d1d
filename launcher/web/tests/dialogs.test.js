import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import * as shell from './fake_shell.js'
import { i18n } from '../src/i18n.js'
import { setLocalStorage } from '../src/storage.js'
import Decompression from '../src/components/Decompression.vue'
import Error from '../src/components/Error.vue'
import SetUp from '../src/components/SetUp.vue'
import TopBar from '../src/components/topBar.vue'
import { STATES } from '../src/logic/home.js'

vi.mock('../src/shell.js', () => import('./fake_shell.js'))

const { callsOf, resolveCall, rejectCall, settled } = shell
const mountWith = (component, props) => mount(component, { props, global: { plugins: [i18n] }, attachTo: document.body })

let wrapper
beforeEach(() => {
  shell.reset()
  localStorage.clear()
  sessionStorage.clear()
  i18n.global.locale.value = 'en_us'
})
afterEach(() => wrapper?.unmount())

describe('title bar clear dialog', () => {
  async function openClearDialog(btnshow) {
    wrapper = mountWith(TopBar, { btnshow })
    await wrapper.find('.menu').trigger('click')
    await wrapper.find('.clear-entry').trigger('click')
    await settled()
  }
  const dialogText = () => wrapper.find('.clear-text').text()
  const buttons = () => wrapper.findAll('.clear-dialog .btn').map((b) => b.text())

  it.each([STATES.START, STATES.EXTRACT_FAILED])('in state %i asks first, clears through the launcher, and asks for a version check when done', async (btnshow) => {
    await openClearDialog(btnshow)
    expect(callsOf('game_setup').length).toBeGreaterThan(0)
    expect(dialogText()).toBe('Game resources will be cleared. Download again when entering the game.')
    expect(buttons()).toEqual(['Cancel', 'Confirm'])
    await wrapper.find('.clear-dialog .confirm').trigger('click')
    expect(dialogText()).toBe('Clearing…')
    expect(buttons()).toEqual([])
    resolveCall('remove_game_client', null)
    await settled()
    expect(dialogText()).toBe('Clear complete')
    await wrapper.find('.clear-dialog .confirm').trigger('click')
    expect(wrapper.emitted('init-fun')).toHaveLength(1)
    expect(wrapper.find('.clear-dialog').exists()).toBe(false)
  })

  it('returns to the question with its buttons when the removal fails', async () => {
    await openClearDialog(3)
    await wrapper.find('.clear-dialog .confirm').trigger('click')
    rejectCall('remove_game_client', 'IO error: busy')
    await settled()
    expect(dialogText()).toBe('Game resources will be cleared. Download again when entering the game.')
    expect(buttons()).toEqual(['Cancel', 'Confirm'])
  })

  it.each([2, 4, 5])('refuses during state %i without asking the launcher', async (btnshow) => {
    await openClearDialog(btnshow)
    expect(dialogText()).toBe('Game downloading. Please do not click this.')
    expect(buttons()).toEqual(['Confirm'])
    expect(callsOf('game_setup')).toHaveLength(0)
    await wrapper.find('.clear-dialog .confirm').trigger('click')
    expect(wrapper.emitted('init-fun')).toBeUndefined()
  })

  it('refuses while the game runs, as the launcher reports with "openGame"', async () => {
    await openClearDialog(3)
    shell.emit('clearGame', 'openGame')
    await settled()
    expect(dialogText()).toBe('The game is running. Please close the game first.')
    expect(buttons()).toEqual(['Confirm'])
    expect(wrapper.emitted('change-state')).toEqual([[4]])
  })

  it('keeps asking when the launcher reports "closeGame"', async () => {
    await openClearDialog(3)
    shell.emit('clearGame', 'closeGame')
    await settled()
    expect(buttons()).toEqual(['Cancel', 'Confirm'])
    expect(wrapper.emitted('change-state')).toBeUndefined()
  })

  it('closes the open menu on a click elsewhere', async () => {
    wrapper = mountWith(TopBar, { btnshow: 3 })
    await wrapper.find('.menu').trigger('click')
    await settled()
    expect(wrapper.find('.menu-list').exists()).toBe(true)
    document.body.click()
    await settled()
    expect(wrapper.find('.menu-list').exists()).toBe(false)
  })

  it.each([
    [false, ['hide', 'close']],
    [true, ['hide']],
  ])('the close button with minFlag %s', async (minFlag, operations) => {
    localStorage.setItem('launcherSeting', JSON.stringify({ minFlag, closeGameShow: true, firstlogin: false }))
    wrapper = mountWith(TopBar, { btnshow: 3 })
    await wrapper.find('.bar-btn.close').trigger('click')
    await settled()
    expect(shell.windowCalls.map((c) => c.method)).toEqual(operations)
  })
})

describe('settings', () => {
  const stored = { minFlag: false, closeGameShow: true, firstlogin: false }
  async function openSettings() {
    localStorage.setItem('launcherSeting', JSON.stringify(stored))
    sessionStorage.setItem('installAddress', '/games')
    wrapper = mountWith(SetUp, { settingFlag: true, installAddress: '/games', btnClick: 3 })
    await wrapper.find('.min-flag').setValue(true)
  }

  it('stores only the setting record when the path is unchanged', async () => {
    await openSettings()
    await wrapper.find('.confirm').trigger('click')
    expect(JSON.parse(localStorage.getItem('launcherSeting'))).toEqual({ ...stored, minFlag: true })
    expect(wrapper.emitted('search-game')).toBeUndefined()
    expect(callsOf('write_config_path')).toHaveLength(0)
    expect(wrapper.emitted('setting-fun')).toEqual([[false]])
  })

  it('with a changed path stores it, reports it and hands it to the launcher', async () => {
    await openSettings()
    await wrapper.findAll('.tab')[1].trigger('click')
    shell.chooseFolders(['/data/games'])
    await wrapper.find('.change').trigger('click')
    await settled()
    expect(wrapper.find('.path').element.value).toBe('/data/games')
    await wrapper.find('.confirm').trigger('click')
    expect(sessionStorage.getItem('installAddress')).toBe('/data/games')
    expect(wrapper.emitted('search-game')).toEqual([['/data/games']])
    expect(callsOf('write_config_path')[0].args).toEqual({ content: '/data/games' })
    expect(JSON.parse(localStorage.getItem('launcherSeting')).minFlag).toBe(true)
  })

  it('cancel keeps the working copy for the next opening without storing it', async () => {
    await openSettings()
    await wrapper.find('.cancel').trigger('click')
    expect(JSON.parse(localStorage.getItem('launcherSeting'))).toEqual(stored)
    await wrapper.setProps({ settingFlag: false })
    await wrapper.setProps({ settingFlag: true })
    expect(wrapper.find('.min-flag').element.checked).toBe(true)
  })

  it.each([
    [4, true],
    [5, true],
    [8, true],
    [3, false],
    [STATES.EXTRACT_FAILED, false],
  ])('in start-button state %i the Change button is locked: %s', async (btnClick, locked) => {
    wrapper = mountWith(SetUp, { settingFlag: true, installAddress: '/games', btnClick })
    await wrapper.findAll('.tab')[1].trigger('click')
    expect(wrapper.find('.change').classes('locked')).toBe(locked)
  })
})

describe('install dialog', () => {
  const sizes = () => [wrapper.find('.package-size').text(), wrapper.find('.space-required').text()]

  it.each([
    [2147483648, '2GB', '4GB'],
    [1572864, '1.5MB', '3MB'],
    [1536, '1.5KB', '3KB'],
    [1000, '1000B', '0'],
    [0, '0', '0'],
  ])('size %i shows %s and %s', (size, packageSize, spaceRequired) => {
    localStorage.setItem('initInfo', JSON.stringify({ version: '1.2.0', size }))
    wrapper = mountWith(Decompression, { decompressionFlag: true, installAddress: '/games' })
    expect(sizes()).toEqual([packageSize, spaceRequired])
  })

  it('shows no sizes before a record is stored and follows the record stored later', async () => {
    wrapper = mountWith(Decompression, { decompressionFlag: true, installAddress: '/games' })
    expect(sizes()).toEqual(['', ''])
    setLocalStorage('initInfo', JSON.stringify({ version: '1.2.0', size: 1572864 }))
    await settled()
    expect(sizes()).toEqual(['1.5MB', '3MB'])
  })

  it('Change hands the folder to the launcher and reports it once written', async () => {
    wrapper = mountWith(Decompression, { decompressionFlag: true, installAddress: '/games' })
    shell.chooseFolders(['/data/games', '/other'])
    await wrapper.find('.change').trigger('click')
    await settled()
    expect(wrapper.find('.path').element.value).toBe('/data/games')
    expect(callsOf('write_config_path')[0].args).toEqual({ content: '/data/games' })
    expect(wrapper.emitted('address-change')).toBeUndefined()
    resolveCall('write_config_path', null)
    await settled()
    expect(wrapper.emitted('address-change')).toEqual([['/data/games']])
  })

  it('a failed write keeps the shown folder and reports nothing', async () => {
    wrapper = mountWith(Decompression, { decompressionFlag: true, installAddress: '/games' })
    shell.chooseFolders(['/readonly'])
    await wrapper.find('.change').trigger('click')
    await settled()
    rejectCall('write_config_path', 'IO error: denied')
    await settled()
    expect(wrapper.find('.path').element.value).toBe('/readonly')
    expect(wrapper.emitted('address-change')).toBeUndefined()
  })

  it('Install asks for the download; closing does not', async () => {
    wrapper = mountWith(Decompression, { decompressionFlag: true, installAddress: '/games' })
    await wrapper.find('.install').trigger('click')
    await wrapper.find('.dialog-close').trigger('click')
    expect(wrapper.emitted('decompression-fun')).toEqual([[1], []])
  })
})

describe('error dialog', () => {
  it.each([
    [7, 'File downloading error, please try again.'],
    [9, 'File extracting error, please try again.'],
    [10, 'Unstable network. Please check your network or try again later.'],
  ])('kind %i shows its text; Confirm closes it', async (errornumber, text) => {
    wrapper = mountWith(Error, { errorflag: true, errornumber })
    expect(wrapper.find('.error-text').text()).toBe(text)
    await wrapper.find('.btn').trigger('click')
    expect(wrapper.emitted('err-fun')).toEqual([[false]])
    expect(wrapper.find('.error-text').exists()).toBe(false)
  })

  it('keeps its last text for other kinds', async () => {
    wrapper = mountWith(Error, { errorflag: true, errornumber: 9 })
    await wrapper.setProps({ errornumber: 3 })
    expect(wrapper.find('.error-text').text()).toBe('File extracting error, please try again.')
  })
})
