// The event-report stand-in on the port of the build's report URL (the tests run in a network
// namespace of their own, so the fixed port is theirs), with the build's sign key. The setup
// programs' events are checked here, where they arrive, not in the programs' own output.
import { startReportService } from '../../../tools/devservices/report-service.js'
import { startXServer } from '../../../tools/e2e/desktop.js'

export async function startEventService() {
  const base = new URL(process.env.VELMORA_REPORT_BASE_URL ?? 'http://127.0.0.1:18630')
  const service = await startReportService({
    port: Number(base.port),
    ...(process.env.VELMORA_SIGN_KEY ? { signKey: process.env.VELMORA_SIGN_KEY } : {}),
  })
  // Every event received so far, in the order of arrival, with its signature check.
  const records = () =>
    service.state.batches.flatMap((batch) =>
      (batch.events ?? []).map((event, i) => ({ event, signatureValid: batch.valid[i] })),
    )
  // The same as [event_id, event_content].
  const received = () => records().map(({ event }) => [event.event_id, event.event_content])
  return {
    close: () => service.close(),
    reset: () => {
      service.state.batches.length = 0
      service.state.deviceIds.length = 0
    },
    records,
    received,
    ids: () => received().map(([id]) => id),
    deviceIds: () => service.state.deviceIds,
    // Answers the requests that a "hold" fault keeps waiting.
    release: async () => {
      const reply = await fetch(`${service.url}/__control/release`, { method: 'POST' })
      if (!reply.ok) throw new Error(`release refused: ${await reply.text()}`)
    },
    // Queues one of the service's faults ({ kind, count, path, ms }).
    fault: async (fault) => {
      const reply = await fetch(`${service.url}/__control/faults`, { method: 'POST', body: JSON.stringify(fault) })
      if (!reply.ok) throw new Error(`fault ${JSON.stringify(fault)} refused: ${await reply.text()}`)
    },
  }
}

// What a setup suite's windows need: an X server with a window manager (and a compositor when
// asked) and the event service. Stop it with stopDesktop, which takes what did start.
export async function startDesktop({ compositor = false } = {}) {
  const x = await startXServer({ windowManager: true, compositor })
  try {
    return { x, events: await startEventService() }
  } catch (error) {
    x.stop()
    throw error
  }
}

export async function stopDesktop({ x, events }) {
  await events?.close()
  x?.stop()
}
