import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { deflateSync, inflateSync } from 'node:zlib';
import { startVersionService } from '../version-service.js';
import { buildRequestBody, openReply, readAnswer, requestVersion } from './version-client.js';
import { waitFor } from '../../e2e/desktop.js';

const KEY = '0123456789abcdef';
const RECORD = { version: '2.3.4', url: 'http://127.0.0.1:1/a.zip;http://127.0.0.1:1/b.zip', size: 603, xxh64: '44bc2cf5ad770999' };

let service;
before(async () => {
  service = await startVersionService({ key: KEY, data: RECORD });
});
after(() => service.close());
beforeEach(() => post('/__control/reset', {}));

async function post(path, value) {
  const reply = await fetch(service.url + path, { method: 'POST', body: JSON.stringify(value) });
  return { status: reply.status, body: await reply.json() };
}

async function get(path) {
  return (await fetch(service.url + path)).json();
}

async function rawReply(body = buildRequestBody({ channelId: '5028', udid: 'u' }, KEY), path = '/User/windowsDownload') {
  const reply = await fetch(service.url + path, { method: 'POST', body });
  return { status: reply.status, text: await reply.text() };
}

describe('request envelope', () => {
  test('a sealed request is opened, recorded and answered with the configured record', async () => {
    const answer = await requestVersion(service.url, KEY, { udid: '01ARZ3NDEKTSV4RRFFQ69G5FAV', channelId: '5028' });
    assert.deepEqual(answer, {
      version: '2.3.4',
      download_url: 'http://127.0.0.1:1/a.zip',
      md5: '44bc2cf5ad770999',
      size: 603,
    });
    const last = await get('/__control/last-request');
    assert.deepEqual(last.request, { udid: '01ARZ3NDEKTSV4RRFFQ69G5FAV', channelId: '5028' });
    assert.equal(last.plaintext, '{"udid":"01ARZ3NDEKTSV4RRFFQ69G5FAV","channelId":"5028"}');
    assert.equal(last.zlibHeader, '78da');
    assert.equal(last.path, '/User/windowsDownload');
    assert.equal(last.headers['content-type'], undefined);
    assert.equal(last.error, undefined);
    assert.equal(last.reply, 'sent');
  });

  const goodEnvelope = () => {
    const body = buildRequestBody({ channelId: '5028', udid: 'u' }, KEY);
    return JSON.parse(Buffer.from(inflateSync(body).toString(), 'base64').toString());
  };
  const sealedBody = (envelope) => deflateSync(Buffer.from(JSON.stringify(envelope)).toString('base64'));

  const rejected = [
    ['sealed under another key', () => buildRequestBody({ channelId: '5028', udid: 'u' }, 'fedcba9876543210'), /mac/],
    ['not a zlib stream', () => Buffer.from('plain text'), /zlib/],
    ['zlib of text that is not base64', () => deflateSync('{"iv":"x"}'), /base64/],
    ['mac in upper case', () => {
      const envelope = goodEnvelope();
      return sealedBody({ ...envelope, mac: envelope.mac.toUpperCase() });
    }, /mac/],
    ['udid missing', () => buildRequestBody({ channelId: '5028' }, KEY), /udid/],
    ['plaintext not an object', () => buildRequestBody(['5028'], KEY), /object/],
  ];
  for (const [name, makeBody, error] of rejected) {
    test(`a request ${name} is refused with an empty 400 and the reason recorded`, async () => {
      const reply = await rawReply(makeBody());
      assert.deepEqual(reply, { status: 400, text: '' });
      assert.match((await get('/__control/last-request')).error, error);
    });
  }

  test('a doubled slash before the endpoint is recorded as sent and not answered', async () => {
    const reply = await rawReply(undefined, '//User/windowsDownload');
    assert.deepEqual(reply, { status: 404, text: '' });
    assert.equal((await get('/__control/last-request')).path, '//User/windowsDownload');
  });
});

const UNREADABLE = 'the remote json response is can not decrypt to json';
const ANSWER = { version: '2.3.4', download_url: 'http://127.0.0.1:1/a.zip', md5: '44bc2cf5ad770999', size: 603 };

describe('reply modes', () => {
  const cases = [
    ['ok', { answer: ANSWER }],
    ['iv-blanks', { answer: ANSWER }],
    ['empty', { error: 'the remote json response is empty' }, 200],
    ['http500', { error: 'the remote json response is empty' }, 500],
    ['not-base64', { error: UNREADABLE }],
    ['trailing-newline', { error: UNREADABLE }],
    ['bad-mac', { error: UNREADABLE }],
    ['no-mac', { error: UNREADABLE }],
    ['envelope-not-json', { error: 'not JSON' }],
    ['envelope-not-object', { error: 'not a JSON object' }],
    ['no-iv', { error: 'iv or value not a string' }],
    ['no-value', { error: 'iv or value not a string' }],
    ['iv-not-string', { error: 'iv or value not a string' }],
    ['value-not-string', { error: 'iv or value not a string' }],
    ['iv-not-base64', { error: 'bad iv' }],
    ['iv-short', { error: 'bad iv' }],
    ['value-not-base64', { error: 'value not base64' }],
    ['value-blanks', { error: 'value not base64' }],
    ['bad-padding', { error: 'bad padding' }],
    ['plaintext-not-utf8', { error: 'plaintext not UTF-8' }],
  ];
  for (const [mode, expected, status = 200] of cases) {
    test(`mode ${mode}`, async () => {
      assert.equal((await post('/__control/config', { mode })).status, 200);
      const reply = await rawReply();
      assert.equal(reply.status, status);
      const outcome = (() => {
        try {
          return { answer: readAnswer(openReply(reply.text, KEY)) };
        } catch (err) {
          return { error: err.text };
        }
      })();
      assert.deepEqual(outcome, expected);
    });
  }

  for (const mode of ['reset', 'cut-body']) {
    test(`mode ${mode} fails the transfer`, async () => {
      await post('/__control/config', { mode });
      await assert.rejects(requestVersion(service.url, KEY), { kind: 'NetError' });
    });
  }

  test('mode hang keeps the request open without any reply', async () => {
    await post('/__control/config', { mode: 'hang' });
    const aborter = new AbortController();
    let settled = false;
    const pending = fetch(`${service.url}/User/windowsDownload`, {
      method: 'POST',
      body: buildRequestBody({ channelId: '5028', udid: 'u' }, KEY),
      signal: aborter.signal,
    }).finally(() => (settled = true));
    const held = await waitFor('the request held', async () => {
      const record = await get('/__control/last-request');
      return record?.reply === 'held' && record;
    });
    assert.equal(held.request.udid, 'u');
    assert.equal(settled, false, 'the held request got a reply');
    aborter.abort();
    await assert.rejects(pending, { name: 'AbortError' });
  });

  test('a sealed reply is sent under any configured status', async () => {
    await post('/__control/config', { status: 500 });
    const reply = await rawReply();
    assert.equal(reply.status, 500);
    assert.deepEqual(readAnswer(openReply(reply.text, KEY)), ANSWER);
  });
});

describe('reply data', () => {
  const base = { version: '1.2.0', url: 'http://h/p.zip', size: 10, xxh64: 'x', md5: 'm' };
  const cases = [
    ['blanks around the version', { version: ' 1.2.0 ' }, { version: '1.2.0' }],
    ['xxh64 null falls back to md5', { xxh64: null }, { md5: 'm' }],
    ['url starting with ";"', { url: ';http://h/p.zip' }, { download_url: '' }],
    ['size -1', { size: -1 }, { size: null }],
    ['size 1.5', { size: 1.5 }, { size: null }],
  ];
  for (const [name, change, effect] of cases) {
    test(name, async () => {
      await post('/__control/config', { data: { ...base, ...change } });
      const expected = { version: '1.2.0', download_url: 'http://h/p.zip', md5: 'x', size: 10, ...effect };
      assert.deepEqual(await requestVersion(service.url, KEY), expected);
    });
  }

  test('keys left out of the data are absent from the reply', async () => {
    const { size, ...withoutSize } = base;
    await post('/__control/config', { data: withoutSize });
    const plaintext = openReply((await rawReply()).text, KEY);
    assert.deepEqual(JSON.parse(plaintext), { data: withoutSize });
  });

  const versionFaults = [
    [{ version: 7 }, "the remote json response don't have version key"],
    [{ version: '' }, 'the remote response version is empty'],
  ];
  for (const [change, error] of versionFaults) {
    test(`version ${JSON.stringify(change.version)} is refused by the client`, async () => {
      await post('/__control/config', { data: { ...base, ...change } });
      await assert.rejects(requestVersion(service.url, KEY), { text: error });
    });
  }

  test('a raw plaintext is sealed byte for byte', async () => {
    const plaintext = '{"data":{"version":"1","url":"u","size":1.0,"big":18446744073709551615,"xxh64":"h"}}';
    await post('/__control/config', { plaintext });
    assert.equal(openReply((await rawReply()).text, KEY), plaintext);
  });
});

describe('control', () => {
  const refused = [
    [{ mode: 'no-such-mode' }, /mode/],
    [{ colour: 'red' }, /unknown setting "colour"/],
    [{ status: 99 }, /status/],
    [{ plaintext: 5 }, /plaintext/],
  ];
  for (const [change, error] of refused) {
    test(`refuses ${JSON.stringify(change)} and keeps the old setting`, async () => {
      const reply = await post('/__control/config', change);
      assert.equal(reply.status, 400);
      assert.match(reply.body.error, error);
      assert.equal((await get('/__control/config')).mode, 'ok');
    });
  }

  test('reset restores the start record and forgets the last request', async () => {
    await post('/__control/config', { mode: 'empty', data: { version: '9' } });
    await rawReply();
    await post('/__control/reset', {});
    assert.equal(await get('/__control/last-request'), null);
    assert.deepEqual(await requestVersion(service.url, KEY), ANSWER);
  });
});
