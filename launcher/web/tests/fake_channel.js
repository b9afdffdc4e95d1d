// A stand-in for Qt's QWebChannel: one "shell" object with the launcher's two signals and
// slots that hand their return values to a trailing callback, all delivered asynchronously
// like the real transport.

function signal() {
  const handlers = new Set()
  return {
    connect: (handler) => handlers.add(handler),
    disconnect: (handler) => handlers.delete(handler),
    emit: (...args) => handlers.forEach((handler) => handler(...args)),
  }
}

const later = (fn) => setTimeout(fn, 0)

export function installFakeChannel({ slotResults = {}, objects } = {}) {
  const shell = {
    replied: signal(),
    emitted: signal(),
    invocations: [],
    slotCalls: [],
    invoke(id, name, argsJson) {
      this.invocations.push({ id, name, args: JSON.parse(argsJson) })
    },
    reply(id, ok, value) {
      later(() => this.replied.emit(id, ok, JSON.stringify(value)))
    },
    replyRaw(id, ok, valueJson) {
      later(() => this.replied.emit(id, ok, valueJson))
    },
  }
  for (const [method, result] of Object.entries(slotResults)) {
    shell[method] = (...args) => {
      const callback = args.pop()
      shell.slotCalls.push({ method, args })
      later(() => callback(result))
    }
  }
  const fake = { shell, channels: 0 }
  globalThis.qt = { webChannelTransport: { send() {} } }
  globalThis.QWebChannel = function (transport, ready) {
    if (transport !== globalThis.qt.webChannelTransport) throw new Error('wrong transport')
    fake.channels += 1
    later(() => ready({ objects: objects ?? { shell } }))
  }
  return fake
}

export function removeFakeChannel() {
  delete globalThis.qt
  delete globalThis.QWebChannel
}

// Waits until the page side has sent `count` commands.
export async function invocations(shell, count) {
  while (shell.invocations.length < count) await new Promise((resolve) => setTimeout(resolve, 0))
  return shell.invocations
}
