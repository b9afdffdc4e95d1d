// The event-report stand-in on the port of the build's report URL (the tests run in a network
// namespace of their own, so the fixed port is theirs), with the build's sign key.
import { startReportService } from '../../../tools/devservices/report-service.js'
import { waitFor } from '../../../tools/e2e/desktop.js'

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
  return {
    close: () => service.close(),
    reset: () => {
      service.state.batches.length = 0
    },
    records,
    // Waits until every one of `ids` has arrived; gives all records received by then.
    waitForEvents: (ids) =>
      waitFor(`the events ${ids.join(', ')}`, () => {
        const received = records()
        return ids.every((id) => received.some((r) => r.event.event_id === id)) && received
      }),
  }
}
