import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startPackageServer } from '../package-server.js';
import { waitFor } from '../../e2e/desktop.js';

const CONTENT = Buffer.from(Array.from({ length: 603 }, (_, i) => i % 251));
let dir;
let server;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'pkgsrv-'));
  await mkdir(join(dir, 'root', 'sub'), { recursive: true });
  await writeFile(join(dir, 'root', 'pkg.zip'), CONTENT);
  await writeFile(join(dir, 'root', 'sub', 'other file.zip'), 'other');
  await writeFile(join(dir, 'root', 'empty.zip'), '');
  await writeFile(join(dir, 'root', 'big.zip'), Buffer.alloc(16 << 20, 1));
  await writeFile(join(dir, 'secret.txt'), 'outside the root');
  server = await startPackageServer({ root: join(dir, 'root') });
});
after(async () => {
  await server.close();
  await rm(dir, { recursive: true });
});
beforeEach(() => controlCall('POST', '/__control/reset'));

async function controlCall(method, path, value) {
  const reply = await fetch(server.url + path, { method, body: value && JSON.stringify(value) });
  return { status: reply.status, body: await reply.json() };
}

const addFault = (fault) => controlCall('POST', '/__control/faults', fault);
const requestLog = async () => (await controlCall('GET', '/__control/requests')).body;

// One raw request; resolves with what arrived, including a transfer that broke off.
function fetchRaw(path, { range, method = 'GET', onHead, onFirstBytes } = {}) {
  return new Promise((resolve, reject) => {
    const headers = range ? { Range: range } : {};
    const req = request(server.url + path, { method, headers }, (res) => {
      onHead?.(req);
      const pieces = [];
      const finish = (error) => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(pieces), error });
      res.on('data', (piece) => {
        pieces.push(piece);
        if (pieces.length === 1) onFirstBytes?.(req);
      });
      res.on('end', () => finish(null));
      res.on('error', (err) => finish(err.code ?? err.message));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('ranges', () => {
  const size = CONTENT.length;
  const cases = [
    ['no range', undefined, 200, 0, size - 1],
    ['first chunk', 'bytes=0-99', 206, 0, 99],
    ['middle chunk', 'bytes=100-199', 206, 100, 199],
    ['last byte past the end is clipped', `bytes=500-${size}`, 206, 500, size - 1],
    ['open end', 'bytes=540-', 206, 540, size - 1],
    ['suffix', 'bytes=-3', 206, size - 3, size - 1],
    ['single byte', 'bytes=602-602', 206, 602, 602],
    ['several ranges are ignored', 'bytes=0-1,4-5', 200, 0, size - 1],
    ['reversed range is ignored', 'bytes=9-3', 200, 0, size - 1],
    ['another unit is ignored', 'items=0-3', 200, 0, size - 1],
  ];
  for (const [name, range, status, first, last] of cases) {
    test(name, async () => {
      const reply = await fetchRaw('/pkg.zip', { range });
      assert.equal(reply.status, status);
      assert.deepEqual(reply.body, CONTENT.subarray(first, last + 1));
      assert.equal(reply.headers['content-length'], String(last - first + 1));
      assert.equal(reply.headers['content-range'], status === 206 ? `bytes ${first}-${last}/${size}` : undefined);
    });
  }

  for (const [path, range] of [['/pkg.zip', 'bytes=603-700'], ['/empty.zip', 'bytes=0-0']]) {
    test(`${range} of ${path} is unsatisfiable`, async () => {
      const reply = await fetchRaw(path, { range });
      assert.equal(reply.status, 416);
      assert.match(reply.headers['content-range'], /^bytes \*\/\d+$/);
    });
  }

  test('HEAD gives the length and range support without a body', async () => {
    const reply = await fetchRaw('/pkg.zip', { method: 'HEAD' });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers['content-length'], '603');
    assert.equal(reply.headers['accept-ranges'], 'bytes');
    assert.equal(reply.body.length, 0);
  });

  test('percent-encoded names and queries reach the file', async () => {
    const reply = await fetchRaw('/sub/other%20file.zip?token=1');
    assert.equal(reply.body.toString(), 'other');
  });

  for (const path of ['/missing.zip', '/sub', '/../secret.txt', '/%2e%2e/secret.txt', '/sub/..%2f..%2fsecret.txt', '/%00', '/%zz']) {
    test(`${path} is not served`, async () => {
      const reply = await fetchRaw(path);
      assert.equal(reply.status, 404);
      assert.equal(reply.body.length, 0);
    });
  }
});

describe('request log', () => {
  test('records each range asked for and the bytes actually sent', async () => {
    await fetchRaw('/pkg.zip', { range: 'bytes=100-199' });
    await fetchRaw('/pkg.zip', { range: 'bytes=540-603' });
    const log = await requestLog();
    assert.deepEqual(
      log.map(({ range, status, start, end, bytesSent, outcome }) => ({ range, status, start, end, bytesSent, outcome })),
      [
        { range: 'bytes=100-199', status: 206, start: 100, end: 199, bytesSent: 100, outcome: 'complete' },
        { range: 'bytes=540-603', status: 206, start: 540, end: 602, bytesSent: 63, outcome: 'complete' },
      ],
    );
  });

  // Leaving races the server's next write, so a single client shows a lost response only now and then.
  const leaving = [
    ['closes its connection', (req) => req.destroy()],
    ['resets its connection', (req) => req.socket.resetAndDestroy()],
  ];
  for (const [how, leave] of leaving) {
    test(`a client that ${how} mid-body is logged as aborted with the bytes sent so far, every time`, async () => {
      for (let client = 0; client < 50; client++) {
        const reply = await fetchRaw('/big.zip', { onFirstBytes: leave });
        assert.ok(reply.body.length < 16 << 20);
        const entry = await waitFor(`client ${client}'s outcome in the log`,
          async () => (await requestLog()).find((e, i) => i === client && e.outcome), { interval: 20 });
        assert.equal(entry.outcome, 'aborted', `client ${client}`);
        assert.ok(entry.bytesSent > 0 && entry.bytesSent < 16 << 20, `client ${client} got ${entry.bytesSent} bytes`);
      }
    });
  }

  test('is emptied on request', async () => {
    await fetchRaw('/pkg.zip');
    await controlCall('DELETE', '/__control/requests');
    assert.deepEqual(await requestLog(), []);
  });
});

describe('faults', () => {
  test('cut sends the first bytes and then drops the connection', async () => {
    await addFault({ kind: 'cut', afterBytes: 40 });
    const reply = await fetchRaw('/pkg.zip', { range: 'bytes=100-199' });
    assert.equal(reply.status, 206);
    assert.deepEqual(reply.body, CONTENT.subarray(100, 140));
    assert.ok(reply.error, 'the broken transfer is reported');
    assert.equal((await requestLog())[0].outcome, 'cut');
  });

  test('cut without a byte count sends half the body', async () => {
    await addFault({ kind: 'cut' });
    const reply = await fetchRaw('/pkg.zip', { range: 'bytes=0-99' });
    assert.equal(reply.body.length, 50);
    assert.ok(reply.error);
  });

  test('stall holds the body after its first bytes until the client gives up', async () => {
    await addFault({ kind: 'stall', ms: 600000, afterBytes: 10 });
    const reply = await fetchRaw('/pkg.zip', { range: 'bytes=0-99', onFirstBytes: (req) => setTimeout(() => req.destroy(), 200) });
    assert.deepEqual(reply.body, CONTENT.subarray(0, 10));
    await waitFor('the stalled request logged as aborted', async () => (await requestLog())[0].outcome === 'aborted');
  });

  // The timeout only turns a missing head into a failure instead of a hang.
  test('stall before the first byte still sends the head', { timeout: 10000 }, async () => {
    await addFault({ kind: 'stall', ms: 600000 });
    const reply = await fetchRaw('/pkg.zip', { range: 'bytes=0-99', onHead: (req) => setTimeout(() => req.destroy(), 50) });
    assert.equal(reply.status, 206);
    assert.equal(reply.body.length, 0);
  });

  test('stall sends the head at once and the whole body after the pause', async () => {
    await addFault({ kind: 'stall', ms: 50 });
    const reply = await fetchRaw('/pkg.zip', { range: 'bytes=0-99' });
    assert.deepEqual(reply.body, CONTENT.subarray(0, 100));
    assert.equal(reply.error, null);
  });

  for (const status of [416, 503]) {
    test(`status ${status} answers without a body`, async () => {
      await addFault({ kind: 'status', status });
      const reply = await fetchRaw('/pkg.zip', { range: 'bytes=0-99' });
      assert.equal(reply.status, status);
      assert.equal(reply.body.length, 0);
    });
  }

  test('ignore-range answers 200 with the whole file', async () => {
    await addFault({ kind: 'ignore-range' });
    const reply = await fetchRaw('/pkg.zip', { range: 'bytes=100-199' });
    assert.equal(reply.status, 200);
    assert.deepEqual(reply.body, CONTENT);
  });

  test('gzip answers the range with its bytes gzip-compressed', async () => {
    await addFault({ kind: 'gzip' });
    const reply = await fetchRaw('/pkg.zip', { range: 'bytes=100-199' });
    assert.equal(reply.status, 206);
    assert.equal(reply.headers['content-encoding'], 'gzip');
    assert.equal(reply.headers['content-range'], `bytes 100-199/${CONTENT.length}`);
    assert.equal(Number(reply.headers['content-length']), reply.body.length);
    assert.deepEqual(gunzipSync(reply.body), CONTENT.subarray(100, 200));
    assert.equal((await requestLog())[0].outcome, 'complete');
  });

  test('a counted fault hits only the next requests, then normal service resumes', async () => {
    await addFault({ kind: 'status', status: 503, count: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await fetchRaw('/pkg.zip', { range: 'bytes=0-0' })).status);
    assert.deepEqual(statuses, [503, 503, 206]);
    assert.deepEqual((await controlCall('GET', '/__control/faults')).body, []);
  });

  test('a fault limited to a path leaves other paths alone and queued faults apply in order', async () => {
    await addFault({ kind: 'status', status: 503, path: '/sub/other%20file.zip', count: 1 });
    await addFault({ kind: 'status', status: 416, count: 1 });
    assert.equal((await fetchRaw('/pkg.zip')).status, 416);
    assert.equal((await fetchRaw('/pkg.zip')).status, 200);
    assert.equal((await fetchRaw('/sub/other%20file.zip')).status, 503);
  });

  test('HEAD requests do not use up faults', async () => {
    await addFault({ kind: 'status', status: 503, count: 1 });
    assert.equal((await fetchRaw('/pkg.zip', { method: 'HEAD' })).status, 200);
    assert.equal((await fetchRaw('/pkg.zip')).status, 503);
  });

  const refused = [
    { kind: 'explode' },
    { kind: 'stall' },
    { kind: 'status', status: 200 },
    { kind: 'cut', afterBytes: -1 },
    { kind: 'cut', count: 0 },
    { kind: 'cut', path: 'pkg.zip' },
    { kind: 'cut', when: 'now' },
  ];
  for (const fault of refused) {
    test(`refuses the fault ${JSON.stringify(fault)}`, async () => {
      const reply = await addFault(fault);
      assert.equal(reply.status, 400);
      assert.deepEqual((await controlCall('GET', '/__control/faults')).body, []);
    });
  }

  test('reset clears faults and the log', async () => {
    await addFault({ kind: 'status', status: 503 });
    await fetchRaw('/pkg.zip');
    await controlCall('POST', '/__control/reset');
    assert.equal((await fetchRaw('/pkg.zip')).status, 200);
    assert.equal((await requestLog()).length, 1);
  });
});

describe('rate limit', () => {
  test('a limited response arrives intact but not all at once', async () => {
    await controlCall('POST', '/__control/config', { rate: 1000 });
    const early = await new Promise((resolve) => {
      fetchRaw('/pkg.zip', { onFirstBytes: (req) => setTimeout(() => { req.destroy(); resolve(); }, 100) });
    }).then(requestLog);
    assert.ok(early[0].bytesSent < CONTENT.length, `sent ${early[0].bytesSent} bytes within 100 ms at 1000 bytes/s`);
    await controlCall('POST', '/__control/config', { rate: 20000 });
    assert.deepEqual((await fetchRaw('/pkg.zip')).body, CONTENT);
  });
});
