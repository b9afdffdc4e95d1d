// XXH64 (64-bit xxHash) over BigInt, streaming: feed pieces with update(), read digest().
import { open } from 'node:fs/promises';

const MASK = (1n << 64n) - 1n;
const P1 = 11400714785074694791n;
const P2 = 14029467366897019727n;
const P3 = 1609587929392839161n;
const P4 = 9650029242287828579n;
const P5 = 2870177450012600261n;

const mul = (a, b) => (a * b) & MASK;
const add = (a, b) => (a + b) & MASK;
const rotl = (x, r) => ((x << BigInt(r)) | (x >> BigInt(64 - r))) & MASK;

function round(acc, lane) {
  return mul(rotl(add(acc, mul(lane, P2)), 31), P1);
}

function mergeRound(acc, v) {
  return add(mul(acc ^ round(0n, v), P1), P4);
}

export class Xxh64 {
  constructor(seed = 0n) {
    this.seed = BigInt.asUintN(64, BigInt(seed));
    this.v = [add(add(this.seed, P1), P2), add(this.seed, P2), this.seed, (this.seed - P1) & MASK];
    this.total = 0n;
    this.tail = Buffer.alloc(0);
  }

  update(data) {
    const buf = this.tail.length ? Buffer.concat([this.tail, data]) : Buffer.from(data);
    this.total += BigInt(data.length);
    const view = new DataView(buf.buffer, buf.byteOffset, buf.length);
    const whole = buf.length - (buf.length % 32);
    for (let off = 0; off < whole; off += 32) {
      for (let i = 0; i < 4; i++) this.v[i] = round(this.v[i], view.getBigUint64(off + 8 * i, true));
    }
    this.tail = Buffer.from(buf.subarray(whole));
    return this;
  }

  digest() {
    let h;
    if (this.total >= 32n) {
      const [v1, v2, v3, v4] = this.v;
      h = add(add(rotl(v1, 1), rotl(v2, 7)), add(rotl(v3, 12), rotl(v4, 18)));
      for (const v of this.v) h = mergeRound(h, v);
    } else {
      h = add(this.seed, P5);
    }
    h = add(h, this.total);
    return avalanche(finishTail(h, this.tail));
  }

  hex() {
    return this.digest().toString(16).padStart(16, '0');
  }
}

function finishTail(h, tail) {
  const view = new DataView(tail.buffer, tail.byteOffset, tail.length);
  let off = 0;
  for (; off + 8 <= tail.length; off += 8) {
    h = add(mul(rotl(h ^ round(0n, view.getBigUint64(off, true)), 27), P1), P4);
  }
  if (off + 4 <= tail.length) {
    h = add(mul(rotl(h ^ mul(BigInt(view.getUint32(off, true)), P1), 23), P2), P3);
    off += 4;
  }
  for (; off < tail.length; off++) h = mul(rotl(h ^ mul(BigInt(tail[off]), P5), 11), P1);
  return h;
}

function avalanche(h) {
  h = mul(h ^ (h >> 33n), P2);
  h = mul(h ^ (h >> 29n), P3);
  return h ^ (h >> 32n);
}

export function xxh64Hex(data, seed = 0n) {
  return new Xxh64(seed).update(data).hex();
}

// Hash of a file's content, read in pieces so large packages never sit in memory.
export async function fileXxh64Hex(path) {
  const handle = await open(path, 'r');
  try {
    const hasher = new Xxh64();
    const piece = Buffer.alloc(1 << 20);
    for (;;) {
      const { bytesRead } = await handle.read(piece, 0, piece.length, null);
      if (bytesRead === 0) return hasher.hex();
      hasher.update(piece.subarray(0, bytesRead));
    }
  } finally {
    await handle.close();
  }
}
