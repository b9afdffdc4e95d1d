// A stand-in for src/shell.js: commands wait until the test answers them, unless an automatic
// answer is set for their name; events are delivered by emit(); window operations are recorded.

export const calls = []
export const windowCalls = []
const automatic = new Map()
const listeners = new Map()
let folders = null

export function reset() {
  calls.length = 0
  windowCalls.length = 0
  automatic.clear()
  listeners.clear()
  folders = null
}

// Every later call of `name` resolves with `value` (or rejects with it when `ok` is false).
export function answerAlways(name, value, ok = true) {
  automatic.set(name, { value, ok })
}

export function invoke(name, args = {}) {
  return new Promise((resolve, reject) => {
    const call = { name, args, resolve, reject, answered: false }
    calls.push(call)
    const auto = automatic.get(name)
    if (auto) settle(call, auto.ok, auto.value)
  })
}

function settle(call, ok, value) {
  call.answered = true
  if (ok) call.resolve(value)
  else call.reject(value)
}

export const callsOf = (name) => calls.filter((call) => call.name === name)

function pendingCall(name) {
  const call = calls.find((c) => c.name === name && !c.answered)
  if (!call) throw new Error(`no pending ${name} call; calls so far: ${calls.map((c) => c.name).join(', ')}`)
  return call
}

// Answers the oldest unanswered call of `name`.
export const resolveCall = (name, value) => settle(pendingCall(name), true, value)
export const rejectCall = (name, value) => settle(pendingCall(name), false, value)

export function listen(event, handler) {
  if (!listeners.has(event)) listeners.set(event, new Set())
  listeners.get(event).add(handler)
  return () => listeners.get(event)?.delete(handler)
}

export function emit(event, message) {
  for (const handler of listeners.get(event) ?? []) handler({ payload: { message } })
}

export function chooseFolders(list) {
  folders = list
}

const windowOperation = (method, value) => async (...args) => {
  windowCalls.push({ method, args })
  return value
}

export const minimize = windowOperation('minimize')
export const unminimize = windowOperation('unminimize')
export const hide = windowOperation('hide')
export const close = windowOperation('close')
export const startDragging = windowOperation('startDragging')
export const openLink = windowOperation('openLink', true)
export const getName = async () => 'Velmora'
export const getVersion = async () => '1.0.19'
export const pickFolders = async () => folders

// Lets pending promise callbacks run (works with fake timers too).
export async function settled() {
  for (let i = 0; i < 20; i += 1) await Promise.resolve()
}
