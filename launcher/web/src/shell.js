// Promise interface to the launcher's QWebChannel object "shell".
//
// Commands go out through shell.invoke(id, name, argsJson); the launcher answers each id
// exactly once with the signal replied(id, ok, valueJson). Events arrive through the
// signal emitted(event, payloadJson). Every rejection value is a display text.

const UNAVAILABLE = 'The launcher shell is not available: this page was opened outside the launcher.'
const NO_SHELL_OBJECT = 'The launcher channel has no "shell" object.'

let connection = null
let nextId = 1
const pending = new Map()
const listeners = new Map()

function parseJson(text) {
  try {
    return { ok: true, value: JSON.parse(text) }
  } catch {
    return { ok: false }
  }
}

function settle(id, ok, valueJson) {
  const call = pending.get(id)
  if (!call) return
  pending.delete(id)
  const parsed = parseJson(valueJson)
  if (!parsed.ok) call.reject(`The launcher sent an unreadable answer to "${call.name}".`)
  else if (ok) call.resolve(parsed.value)
  else call.reject(parsed.value)
}

function dispatch(event, payloadJson) {
  const handlers = listeners.get(event)
  if (!handlers) return
  const parsed = parseJson(payloadJson)
  if (!parsed.ok) return
  for (const handler of [...handlers]) handler({ payload: parsed.value })
}

function openChannel() {
  const transport = globalThis.qt?.webChannelTransport
  if (typeof globalThis.QWebChannel !== 'function' || !transport) return Promise.reject(UNAVAILABLE)
  return new Promise((resolve, reject) => {
    new globalThis.QWebChannel(transport, (channel) => {
      const shell = channel.objects.shell
      if (!shell) return reject(NO_SHELL_OBJECT)
      shell.replied.connect(settle)
      shell.emitted.connect(dispatch)
      resolve(shell)
    })
  })
}

function connect() {
  connection ??= openChannel()
  return connection
}

export async function invoke(name, args = {}) {
  const shell = await connect()
  const id = nextId++
  return new Promise((resolve, reject) => {
    pending.set(id, { name, resolve, reject })
    shell.invoke(id, name, JSON.stringify(args))
  })
}

// Handlers added before the channel is up still get every later event.
export function listen(event, handler) {
  connect().catch(() => {})
  if (!listeners.has(event)) listeners.set(event, new Set())
  listeners.get(event).add(handler)
  return () => listeners.get(event)?.delete(handler)
}

// Calls a slot of the shell object; QWebChannel hands its return value to the callback.
async function call(method, ...args) {
  const shell = await connect()
  if (typeof shell[method] !== 'function') throw `The launcher shell has no operation "${method}".`
  return new Promise((resolve) => shell[method](...args, resolve))
}

export const minimize = () => call('minimize')
export const unminimize = () => call('unminimize')
export const hide = () => call('hide')
export const close = () => call('close')
export const isMinimized = async () => Boolean(await call('isMinimized'))
export const startDragging = () => call('startDragging')
export const getName = () => call('getName')
export const getVersion = () => call('getVersion')
export const openLink = (url) => call('openLink', url)

// Resolves with the chosen folders, or null when the dialog was cancelled.
export async function pickFolders() {
  const folders = await call('pickFolders')
  return Array.isArray(folders) && folders.length > 0 ? folders : null
}
