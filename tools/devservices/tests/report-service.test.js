import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { request } from 'node:http';
import { after, before, beforeEach, describe, test } from 'node:test';
import { signText, startReportService } from '../report-service.js';
import { waitFor } from '../../e2e/desktop.js';

const KEY = '0123456789abcdef0123456789abcdef';
const md5 = (text) => createHash('md5').update(text, 'utf8').digest('hex');

// Two records signed by hand, with their sign texts written out in full.
const EVENT = { event_id: '16-002', android_id: '', app_version: '1.0.19', sign: md5(`android_id=&app_version=1.0.19&event_id=16-002&${KEY}`) };
const OTHER = { version: '', udid: '\u00e9', sign: md5(`udid=\u00e9&version=&${KEY}`) };

let service;
before(async () => {
  service = await startReportService({ signKey: KEY });
});
after(() => service.close());
beforeEach(() => fetch(`${service.url}/__control/reset`, { method: 'POST' }));

const control = async (path, body) =>
  (await fetch(`${service.url}/__control/${path}`, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) })).json();
const postEvents = (text, options = {}) =>
  fetch(`${service.url}/events`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: text, ...options });

// One POST on its own connection: the status, or 'no answer' when none came within `waitMs`
// (the connection is then closed, as a client that gives up would).
function postOnce(text, waitMs) {
  return new Promise((resolve, reject) => {
    const req = request(`${service.url}/events`, { method: 'POST', agent: false }, (res) => {
      res.resume();
      clearTimeout(timer);
      resolve(res.statusCode);
    });
    const timer = setTimeout(() => {
      req.destroy();
      resolve('no answer');
    }, waitMs);
    req.on('error', reject);
    req.end(text);
  });
}

describe('sign text', () => {
  const cases = [
    ['keys in code-unit order, empty values kept, sign left out', { b: '2', a: '', sign: 'x', B: '3' }, 'K', 'B=3&a=&b=2&K'],
    ['no sign key drops the last "&"', { b: '2', a: '1' }, '', 'a=1&b=2'],
    ['a record of nothing but its sign has no text', { sign: 'x' }, 'K', ''],
  ];
  for (const [name, fields, key, expected] of cases) {
    test(name, () => assert.equal(signText(fields, key), expected));
  }
});

describe('events', () => {
  test('a batch with good signatures is answered 200 and recorded as sent', async () => {
    const text = JSON.stringify([EVENT, OTHER], null, 4) + '\n';
    const reply = await postEvents(text);
    assert.equal(reply.status, 200);
    const [batch] = await control('batches');
    assert.equal(batch.text, text);
    assert.deepEqual(batch.events, [EVENT, OTHER]);
    assert.deepEqual(batch.valid, [true, true]);
    assert.equal(batch.headers.contentType, 'application/json');
  });

  test('a wrong signature, a non-string value or a missing sign is refused with 403', async () => {
    const bad = [{ ...EVENT, app_version: '1.0.20' }, { ...EVENT, event_id: 16002 }, { event_id: '1' }];
    for (const event of bad) {
      assert.equal((await postEvents(JSON.stringify([EVENT, event]))).status, 403);
    }
    assert.deepEqual((await control('batches')).map((b) => b.valid), bad.map(() => [true, false]));
  });

  test('a body that is not a JSON array is refused with 400', async () => {
    assert.equal((await postEvents('{"a":1}')).status, 400);
    assert.equal((await postEvents('nope')).status, 400);
  });
});

describe('device id', () => {
  test('a signed query is answered 200 and recorded with its items in order', async () => {
    const sign = md5(`channel=3001&idfa=idfa&udid=&${KEY}`);
    const reply = await fetch(`${service.url}/deviceid?channel=3001&idfa=idfa&sign=${sign}&udid=`, { headers: { 'Cache-Control': 'no-cache' } });
    assert.equal(reply.status, 200);
    const [record] = await control('deviceids');
    assert.deepEqual(record.items, [['channel', '3001'], ['idfa', 'idfa'], ['sign', sign], ['udid', '']]);
    assert.equal(record.valid, true);
    assert.equal(record.cacheControl, 'no-cache');
    assert.equal((await fetch(`${service.url}/deviceid?channel=3001&sign=${sign}`)).status, 403);
  });
});

describe('faults', () => {
  test('http500 and drop serve their count, then the service answers again', async () => {
    await control('faults', { kind: 'http500', count: 1, path: '/events' });
    await control('faults', { kind: 'drop', count: 1 });
    assert.equal((await postEvents(JSON.stringify([EVENT]))).status, 500);
    await assert.rejects(postEvents(JSON.stringify([EVENT])));
    assert.equal((await postEvents(JSON.stringify([EVENT]))).status, 200);
    assert.deepEqual((await control('batches')).map((b) => b.fault), ['http500', 'drop', null]);
  });

  test('silent holds the answer back for its time (15 s unless told)', async () => {
    await control('faults', { kind: 'silent', count: 1 });
    assert.equal(await postOnce(JSON.stringify([EVENT]), 500), 'no answer');
    await control('faults', { kind: 'silent', count: 1, ms: 50 });
    assert.equal(await postOnce(JSON.stringify([EVENT]), 30000), 200);
    assert.equal(await postOnce(JSON.stringify([EVENT]), 30000), 200);
    assert.deepEqual((await control('batches')).map((b) => b.fault), ['silent', 'silent', null]);
  });

  test('hold keeps the answer back until it is released', async () => {
    await control('faults', { kind: 'hold', count: 1, path: '/events' });
    const held = postOnce(JSON.stringify([EVENT]), 30000);
    await waitFor('the held batch', async () => (await control('batches')).length === 1);
    assert.equal(await postOnce(JSON.stringify([EVENT]), 30000), 200, 'a request after it is answered');
    assert.deepEqual(await control('release', {}), { released: 1 });
    assert.equal(await held, 200);
    assert.deepEqual(await control('release', {}), { released: 0 });
    assert.deepEqual((await control('batches')).map((b) => b.fault), ['hold', null]);
  });

  test('endless sends a 200 body until the client leaves, and records how much went out', async () => {
    await control('faults', { kind: 'endless', count: 1, path: '/deviceid' });
    const reply = await fetch(`${service.url}/deviceid?a=1`);
    assert.equal(reply.status, 200);
    const reader = reply.body.getReader();
    let read = 0;
    while (read <= 1 << 20) read += (await reader.read()).value.length;
    await reader.cancel();
    const closed = await waitFor('the endless answer recorded as closed', async () => {
      const [record] = await control('deviceids');
      return record.closed && record;
    });
    assert.equal(closed.fault, 'endless');
    assert.ok(closed.bytesSent >= read, `${closed.bytesSent} sent, ${read} read`);
    assert.equal((await fetch(`${service.url}/deviceid?a=1`)).status, 403);
  });

  test('an unknown fault is refused and changes nothing', async () => {
    const reply = await fetch(`${service.url}/__control/faults`, { method: 'POST', body: '{"kind":"slow"}' });
    assert.equal(reply.status, 400);
    assert.deepEqual(await control('faults'), []);
  });
});
