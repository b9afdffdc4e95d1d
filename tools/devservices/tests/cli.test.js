import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { requestVersion } from './version-client.js';

const HERE = fileURLToPath(new URL('..', import.meta.url));
const children = [];
let dir;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'devservices-'));
  await writeFile(join(dir, 'game 1.2.0.zip'), Buffer.alloc(5000, 'z'));
});
after(async () => {
  for (const child of children) child.kill();
  await rm(dir, { recursive: true });
});

// Starts a program and resolves with the addresses it prints, once it has printed `count`.
function startProgram(script, args, count) {
  const child = spawn(process.execPath, [join(HERE, script), ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (piece) => {
      out += piece;
      const urls = [...out.matchAll(/listening (http:\/\/127\.0\.0\.1:\d+)\n/g)].map((m) => m[1]);
      if (urls.length === count) resolve({ urls, out });
    });
    child.on('exit', (code) => reject(new Error(`${script} ended with ${code}`)));
  });
}

function runToEnd(script, args) {
  const child = spawn(process.execPath, [join(HERE, script), ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (piece) => (err += piece));
  return new Promise((resolve) => child.on('exit', (code) => resolve({ code, err })));
}

describe('programs', () => {
  test('the version service prints its address and answers under the demo key', async () => {
    const { urls, out } = await startProgram('version-service.js', ['--port', '0'], 1);
    assert.match(out, /^listening http:\/\/127\.0\.0\.1:\d+\n$/);
    assert.equal((await requestVersion(urls[0], 'velmora-demo-key')).version, '1.0.0');
  });

  test('the package server prints its address and serves its folder', async () => {
    const { urls } = await startProgram('package-server.js', ['--port', '0', '--root', dir], 1);
    const reply = await fetch(`${urls[0]}/game%201.2.0.zip`, { headers: { Range: 'bytes=10-19' } });
    assert.equal(reply.status, 206);
    assert.equal(await reply.text(), 'z'.repeat(10));
  });

  test('devservices announces the package it serves, with its length and hash', async () => {
    const args = ['--root', dir, '--package', 'game 1.2.0.zip', '--version', '1.2.0', '--version-port', '0', '--package-port', '0'];
    const { urls } = await startProgram('devservices.js', args, 2);
    const [packageUrl, versionUrl] = urls;
    const answer = await requestVersion(versionUrl, 'velmora-demo-key');
    const expectedHash = execFileSync('xxhsum', ['-H1', join(dir, 'game 1.2.0.zip')], { encoding: 'utf8' }).split(' ')[0];
    assert.deepEqual(answer, {
      version: '1.2.0',
      download_url: `${packageUrl}/game%201.2.0.zip`,
      md5: expectedHash,
      size: 5000,
    });
    assert.equal((await (await fetch(answer.download_url)).arrayBuffer()).byteLength, 5000);
  });

  test('the report service prints its address, checks signatures with its key and never prints it', async () => {
    const { urls, out } = await startProgram('report-service.js', ['--port', '0', '--sign-key', 'k3y'], 1);
    const sign = createHash('md5').update('a=1&k3y').digest('hex');
    const reply = await fetch(`${urls[0]}/events`, { method: 'POST', body: JSON.stringify([{ a: '1', sign }]) });
    assert.equal(reply.status, 200);
    assert.doesNotMatch(out, /k3y/);
  });

  const failures = [
    ['version-service.js', ['--port', '0', '--key', 'too-short'], /16 bytes/],
    ['version-service.js', ['--port', '70000'], /bad port/],
    ['package-server.js', ['--port', '0'], /usage/],
    ['package-server.js', ['--port', '0', '--root', '/no/such/folder'], /no such/i],
    ['devservices.js', ['--version-port', '0'], /usage/],
  ];
  for (const [script, args, message] of failures) {
    test(`${script} ${args.join(' ')} stops with a message`, async () => {
      const { code, err } = await runToEnd(script, args);
      assert.equal(code, 1);
      assert.match(err, message);
    });
  }
});
