import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeChannel, invocations, removeFakeChannel } from './fake_channel.js'

async function freshShell() {
  vi.resetModules()
  return import('../src/shell.js')
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0))

afterEach(removeFakeChannel)

describe('invoke', () => {
  let fake
  let shell
  beforeEach(async () => {
    fake = installFakeChannel()
    shell = await freshShell()
  })

  it('sends the command with its JSON arguments and resolves with the parsed answer', async () => {
    const answer = shell.invoke('request_app_version', { path: 'C:\\Games\\"Velmora"', force: true })
    const [sent] = await invocations(fake.shell, 1)
    expect(sent).toMatchObject({ name: 'request_app_version', args: { path: 'C:\\Games\\"Velmora"', force: true } })
    fake.shell.reply(sent.id, true, { version: '1.2.3', size: 9007199254740991 })
    await expect(answer).resolves.toEqual({ version: '1.2.3', size: 9007199254740991 })
  })

  it('sends an empty object when no arguments are given', async () => {
    const answer = shell.invoke('get_lang')
    const [sent] = await invocations(fake.shell, 1)
    expect(sent.args).toEqual({})
    fake.shell.reply(sent.id, true, null)
    await expect(answer).resolves.toBeNull()
  })

  it.each([
    ['a text', 'Unstable network'],
    ['an empty text', ''],
  ])('rejects with %s when the launcher reports a failure', async (_, text) => {
    const answer = shell.invoke('download_package')
    const [sent] = await invocations(fake.shell, 1)
    fake.shell.reply(sent.id, false, text)
    await expect(answer).rejects.toBe(text)
  })

  it('matches out-of-order answers to their calls by id', async () => {
    const first = shell.invoke('one')
    const second = shell.invoke('two')
    const sent = await invocations(fake.shell, 2)
    expect(sent[0].id).not.toBe(sent[1].id)
    fake.shell.reply(sent[1].id, true, 'answer two')
    fake.shell.reply(sent[0].id, false, 'failure one')
    await expect(second).resolves.toBe('answer two')
    await expect(first).rejects.toBe('failure one')
  })

  it('ignores answers for unknown ids and repeated answers', async () => {
    const answer = shell.invoke('one')
    const [sent] = await invocations(fake.shell, 1)
    fake.shell.reply(sent.id + 100, true, 'stray')
    fake.shell.reply(sent.id, true, 'first')
    fake.shell.reply(sent.id, false, 'second')
    await expect(answer).resolves.toBe('first')
    await tick()
  })

  it('rejects with a text naming the command when the answer is not JSON', async () => {
    const answer = shell.invoke('get_download_progress')
    const [sent] = await invocations(fake.shell, 1)
    fake.shell.replyRaw(sent.id, true, '{broken')
    await expect(answer).rejects.toBe('The launcher sent an unreadable answer to "get_download_progress".')
  })

  it('opens the channel once for many calls', async () => {
    const calls = [shell.invoke('a'), shell.invoke('b'), shell.invoke('c')]
    const sent = await invocations(fake.shell, 3)
    sent.forEach(({ id }) => fake.shell.reply(id, true, id))
    await Promise.all(calls)
    expect(fake.channels).toBe(1)
  })
})

describe('listen', () => {
  let fake
  let shell
  beforeEach(async () => {
    fake = installFakeChannel()
    shell = await freshShell()
  })

  const emit = (event, payload) => fake.shell.emitted.emit(event, JSON.stringify(payload))

  it('delivers the parsed payload of matching events only', async () => {
    const seen = []
    shell.listen('closeGame', (event) => seen.push(event))
    await tick()
    emit('clearGame', { message: 'other' })
    emit('closeGame', { message: 'exited', code: 0 })
    expect(seen).toEqual([{ payload: { message: 'exited', code: 0 } }])
  })

  it('stops delivering to a handler after its unlisten, leaving the others', async () => {
    const kept = []
    const dropped = []
    shell.listen('debugWeb', (event) => kept.push(event.payload))
    const unlisten = shell.listen('debugWeb', (event) => dropped.push(event.payload))
    await tick()
    emit('debugWeb', 1)
    unlisten()
    emit('debugWeb', 2)
    expect(kept).toEqual([1, 2])
    expect(dropped).toEqual([1])
  })

  it('skips events whose payload is not JSON', async () => {
    const handler = vi.fn()
    shell.listen('clearGame', handler)
    await tick()
    fake.shell.emitted.emit('clearGame', 'not json')
    expect(handler).not.toHaveBeenCalled()
  })
})

describe('window operations', () => {
  const slotResults = {
    minimize: undefined,
    unminimize: undefined,
    hide: undefined,
    close: undefined,
    isMinimized: true,
    startDragging: undefined,
    getName: 'Velmora',
    getVersion: '1.0.19',
    openLink: true,
    pickFolders: ['/home/user/Games'],
  }
  let fake
  let shell
  beforeEach(async () => {
    fake = installFakeChannel({ slotResults })
    shell = await freshShell()
  })

  it.each([
    ['minimize', [], undefined],
    ['unminimize', [], undefined],
    ['hide', [], undefined],
    ['close', [], undefined],
    ['isMinimized', [], true],
    ['startDragging', [], undefined],
    ['getName', [], 'Velmora'],
    ['getVersion', [], '1.0.19'],
    ['openLink', ['https://example.com/news'], true],
    ['pickFolders', [], ['/home/user/Games']],
  ])('%s calls the same-named slot and resolves with its result', async (method, args, expected) => {
    await expect(shell[method](...args)).resolves.toEqual(expected)
    expect(fake.shell.slotCalls).toEqual([{ method, args }])
  })

  it.each([
    ['a cancelled dialog', null, null],
    ['an empty choice', [], null],
    ['several folders', ['/a', '/b'], ['/a', '/b']],
  ])('pickFolders turns %s into %j', async (_, result, expected) => {
    installFakeChannel({ slotResults: { pickFolders: result } })
    shell = await freshShell()
    await expect(shell.pickFolders()).resolves.toEqual(expected)
  })

  it('isMinimized answers a boolean even when the slot returns nothing', async () => {
    installFakeChannel({ slotResults: { isMinimized: undefined } })
    shell = await freshShell()
    await expect(shell.isMinimized()).resolves.toBe(false)
  })

  it('rejects with a text naming an operation the shell lacks', async () => {
    installFakeChannel({ slotResults: {} })
    shell = await freshShell()
    await expect(shell.minimize()).rejects.toBe('The launcher shell has no operation "minimize".')
  })
})

describe('outside the launcher', () => {
  const UNAVAILABLE = 'The launcher shell is not available: this page was opened outside the launcher.'

  it.each([
    ['no channel script', () => {}],
    ['no transport', () => (globalThis.QWebChannel = function () {})],
  ])('with %s, commands and window operations reject with a clear text', async (_, setUp) => {
    setUp()
    const shell = await freshShell()
    await expect(shell.invoke('close_splashscreen')).rejects.toBe(UNAVAILABLE)
    await expect(shell.getVersion()).rejects.toBe(UNAVAILABLE)
  })

  it('listen still returns a working unlisten function', async () => {
    const shell = await freshShell()
    const unlisten = shell.listen('closeGame', () => {})
    expect(() => unlisten()).not.toThrow()
  })

  it('rejects when the channel has no shell object', async () => {
    installFakeChannel({ objects: {} })
    const shell = await freshShell()
    await expect(shell.invoke('get_lang')).rejects.toBe('The launcher channel has no "shell" object.')
  })
})
