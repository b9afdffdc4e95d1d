import assert from 'node:assert/strict';

// Polls until `condition` gives a truthy value and returns it; generous, since a loaded machine
// is slow to report a socket's end or to read a request.
export async function waitFor(condition, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await condition();
    if (value) return value;
    await new Promise((done) => setTimeout(done, 20));
  }
  assert.fail('condition not reached');
}
