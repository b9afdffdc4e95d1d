import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Xxh64, fileXxh64Hex, xxh64Hex } from '../lib/xxh64.js';

// Lengths around every branch: tail bytes, 4-byte and 8-byte lanes, the 32-byte stripes.
const LENGTHS = [0, 1, 3, 4, 7, 8, 12, 31, 32, 33, 63, 64, 100, 1000, 12288 * 3 + 5];
const content = (length) => Buffer.from(Array.from({ length }, (_, i) => (i * 131 + 7) % 256));

let dir;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'xxh64-'));
});
after(() => rm(dir, { recursive: true }));

const xxhsum = (path) => execFileSync('xxhsum', ['-H1', path], { encoding: 'utf8' }).split(/\s+/)[0];

describe('xxh64', () => {
  for (const length of LENGTHS) {
    test(`${length} bytes match xxhsum`, async () => {
      const path = join(dir, `f${length}`);
      await writeFile(path, content(length));
      assert.equal(await fileXxh64Hex(path), xxhsum(path));
    });
  }

  test('pieces of any size give the same digest as one update', () => {
    const data = content(1000);
    const whole = xxh64Hex(data);
    for (const step of [1, 5, 31, 33, 200]) {
      const hasher = new Xxh64();
      for (let off = 0; off < data.length; off += step) hasher.update(data.subarray(off, off + step));
      assert.equal(hasher.hex(), whole, `pieces of ${step}`);
    }
  });

  test('known digests, including one written with a leading zero', () => {
    assert.equal(xxh64Hex(Buffer.from('')), 'ef46db3751d8e999');
    assert.equal(xxh64Hex(Buffer.from('abc')), '44bc2cf5ad770999');
    assert.equal(xxh64Hex(Buffer.from('49')), '0bfbbc8d2c79f71e');
  });
});
