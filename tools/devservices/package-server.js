#!/usr/bin/env node
// Local stand-in of the package download server: serves the files of one folder with single
// byte ranges, logs every request, and misbehaves on demand (stall, cut, status, ignore-range,
// gzip).
import { open, realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { gzipSync } from 'node:zlib';
import { resolve, sep } from 'node:path';
import { parseArgs } from 'node:util';
import { control, isMain, listen, portOption, readJson } from './lib/http.js';
import { takeFault } from './lib/faults.js';

export const DEFAULT_PORT = 18620;
const PIECE = 64 * 1024;

const FAULT_CHECKS = {
  stall: (f) => Number.isInteger(f.ms) && f.ms > 0 && optionalCount(f.afterBytes),
  cut: (f) => optionalCount(f.afterBytes),
  status: (f) => Number.isInteger(f.status) && f.status >= 400 && f.status <= 599,
  'ignore-range': () => true,
  gzip: () => true,
};
const FAULT_KEYS = new Set(['kind', 'ms', 'afterBytes', 'status', 'count', 'path']);

function optionalCount(value) {
  return value === undefined || (Number.isInteger(value) && value >= 0);
}

function checkFault(fault) {
  const check = FAULT_CHECKS[fault.kind];
  if (!check) throw new Error(`unknown fault kind ${JSON.stringify(fault.kind)}`);
  const unknown = Object.keys(fault).filter((key) => !FAULT_KEYS.has(key));
  if (unknown.length) throw new Error(`unknown fault field "${unknown[0]}"`);
  if (!check(fault)) throw new Error(`bad settings for fault ${fault.kind}`);
  if (fault.count !== undefined && !(Number.isInteger(fault.count) && fault.count > 0)) {
    throw new Error('count must be a positive integer');
  }
  if (fault.path !== undefined && (typeof fault.path !== 'string' || !fault.path.startsWith('/'))) {
    throw new Error('path must begin with "/"');
  }
  return fault;
}

// One range "bytes=a-b", "bytes=a-" or "bytes=-n". Returns {start, end} (end inclusive),
// "unsatisfiable", or null when the header is to be ignored (bad syntax, several ranges).
export function parseRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!match || (match[1] === '' && match[2] === '')) return null;
  if (match[1] === '') {
    const suffix = Number(match[2]);
    return suffix === 0 || size === 0 ? 'unsatisfiable' : { start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(match[1]);
  const last = match[2] === '' ? size - 1 : Number(match[2]);
  if (last < start) return null;
  return start >= size ? 'unsatisfiable' : { start, end: Math.min(last, size - 1) };
}

// Maps a request path into the root folder; null for anything outside it or undecodable.
async function locate(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const candidate = resolve(root, `.${decoded}`);
  if (!candidate.startsWith(root + sep)) return null;
  try {
    const real = await realpath(candidate);
    const info = await stat(real);
    return real.startsWith(root + sep) && info.isFile() ? { file: real, size: info.size } : null;
  } catch {
    return null;
  }
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Resolves once `start` calls its done function or the client goes away, whichever comes first.
// start may return a function that undoes what it set up (a timer).
function untilClientLeaves(res, start) {
  return new Promise((resolve) => {
    if (res.destroyed) return resolve();
    let undo;
    const finish = () => {
      res.off('close', finish);
      res.off('error', finish);
      undo?.();
      resolve();
    };
    res.once('close', finish);
    res.once('error', finish);
    undo = start(finish);
  });
}

// Waits ms, or less when the client goes away first.
function hold(res, ms) {
  return untilClientLeaves(res, (done) => {
    const timer = setTimeout(done, ms);
    return () => clearTimeout(timer);
  });
}

// A write's callback never comes once the connection is gone, so the client leaving settles it too.
function write(res, bytes) {
  return untilClientLeaves(res, (done) => {
    res.write(bytes, () => done());
  });
}

// Streams [start, start + length) of the file, stopping at the plan's stall and cut points.
async function sendBody(res, handle, start, length, plan, entry) {
  const began = Date.now();
  const quantum = plan.rate > 0 ? Math.max(1, Math.floor(plan.rate / 20)) : PIECE;
  for (;;) {
    if (res.destroyed) return 'aborted';
    if (entry.bytesSent === plan.stallAt) {
      if (entry.bytesSent === 0) res.flushHeaders();
      await hold(res, plan.stallMs);
      if (res.destroyed) return 'aborted';
    }
    if (entry.bytesSent === plan.cutAt) {
      res.socket.destroy();
      return 'cut';
    }
    if (entry.bytesSent === length) {
      res.end();
      return 'complete';
    }
    const boundaries = [length, plan.stallAt, plan.cutAt].filter((b) => b > entry.bytesSent);
    const size = Math.min(quantum, Math.min(...boundaries) - entry.bytesSent);
    const { buffer, bytesRead } = await handle.read(Buffer.alloc(size), 0, size, start + entry.bytesSent);
    if (bytesRead === 0) throw new Error('file shrank while being served');
    await write(res, buffer.subarray(0, bytesRead));
    entry.bytesSent += bytesRead;
    if (plan.rate > 0) await sleep(began + (entry.bytesSent * 1000) / plan.rate - Date.now());
  }
}

function headFor(target, range, fault) {
  const base = { 'Accept-Ranges': 'bytes', 'Content-Type': 'application/octet-stream' };
  if (fault?.kind === 'status' || range === 'unsatisfiable') {
    const status = fault?.kind === 'status' ? fault.status : 416;
    const extra = status === 416 ? { 'Content-Range': `bytes */${target.size}` } : {};
    return { status, headers: { ...base, ...extra, 'Content-Length': 0 }, start: null, end: null };
  }
  const { start, end } = range ?? { start: 0, end: target.size - 1 };
  const headers = { ...base, 'Content-Length': end - start + 1 };
  if (range) headers['Content-Range'] = `bytes ${start}-${end}/${target.size}`;
  return { status: range ? 206 : 200, headers, start, end };
}

function planFor(fault, length, rate) {
  if (fault?.kind === 'stall') return { stallAt: Math.min(fault.afterBytes ?? 0, length), stallMs: fault.ms, rate };
  if (fault?.kind === 'cut') return { cutAt: Math.min(fault.afterBytes ?? length >> 1, length), rate };
  return { rate };
}

async function serveFile(state, req, res) {
  const pathname = req.url.split('?')[0];
  const entry = { method: req.method, path: req.url, range: req.headers.range ?? null, status: 404 };
  Object.assign(entry, { start: null, end: null, bytesSent: 0, fault: null });
  state.requests.push(entry);
  const target = await locate(state.root, pathname);
  if (!target || !['GET', 'HEAD'].includes(req.method)) {
    entry.status = target ? 405 : 404;
    entry.outcome = 'complete';
    return res.writeHead(entry.status, { 'Content-Length': 0 }).end();
  }
  const fault = req.method === 'GET' ? takeFault(state, pathname) : null;
  entry.fault = fault?.kind ?? null;
  const range = entry.range === null || fault?.kind === 'ignore-range' ? null : parseRange(entry.range, target.size);
  const head = headFor(target, range, fault);
  Object.assign(entry, { status: head.status, start: head.start, end: head.end });
  if (req.method === 'HEAD' || head.start === null) {
    entry.outcome = 'complete';
    return res.writeHead(head.status, head.headers).end();
  }
  const handle = await open(target.file, 'r');
  try {
    const length = head.end - head.start + 1;
    if (fault?.kind === 'gzip') {
      entry.outcome = await sendGzipped(res, handle, head, entry);
      return;
    }
    res.writeHead(head.status, head.headers);
    entry.outcome = await sendBody(res, handle, head.start, length, planFor(fault, length, state.rate), entry);
  } finally {
    await handle.close();
  }
}

// The served bytes gzip-compressed as one body, as a server that compresses what it sends (a
// range included) answers; Content-Length counts the compressed bytes.
async function sendGzipped(res, handle, head, entry) {
  const length = head.end - head.start + 1;
  const { buffer } = await handle.read(Buffer.alloc(length), 0, length, head.start);
  const body = gzipSync(buffer);
  res.writeHead(head.status, { ...head.headers, 'Content-Encoding': 'gzip', 'Content-Length': body.length });
  await write(res, body);
  entry.bytesSent = body.length;
  res.end();
  return 'complete';
}

function serveControl(state, req, res) {
  const route = `${req.method} ${req.url}`;
  return control(res, async () => {
    switch (route) {
      case 'GET /__control/faults':
        return [200, state.faults];
      case 'POST /__control/faults':
        state.faults.push(checkFault(await readJson(req)));
        return [200, state.faults];
      case 'DELETE /__control/faults':
        state.faults = [];
        return [200, state.faults];
      case 'GET /__control/requests':
        return [200, state.requests];
      case 'DELETE /__control/requests':
        state.requests = [];
        return [200, state.requests];
      case 'GET /__control/config':
        return [200, { rate: state.rate }];
      case 'POST /__control/config':
        state.rate = checkRate((await readJson(req)).rate);
        return [200, { rate: state.rate }];
      case 'POST /__control/reset':
        Object.assign(state, { faults: [], requests: [], rate: state.startRate });
        return [200, { rate: state.rate }];
      default:
        return [404, { error: `no control endpoint ${route}` }];
    }
  });
}

function checkRate(rate) {
  if (!(Number.isInteger(rate) && rate >= 0)) throw new Error('rate must be a whole number of bytes per second');
  return rate;
}

// Starts the server on 127.0.0.1, serving the files under root. rate: bytes/s per response, 0 = unlimited.
export async function startPackageServer({ port = 0, root, rate = 0 }) {
  const realRoot = await realpath(root);
  if (!(await stat(realRoot)).isDirectory()) throw new Error(`not a folder: ${root}`);
  const state = { root: realRoot, faults: [], requests: [], rate: checkRate(rate), startRate: rate };
  const server = createServer((req, res) => {
    const handler = req.url.startsWith('/__control/') ? serveControl : serveFile;
    handler(state, req, res).catch(() => req.socket.destroy());
  });
  return { ...(await listen(server, port)), state };
}

async function main() {
  const { values } = parseArgs({
    options: { port: { type: 'string' }, root: { type: 'string' }, rate: { type: 'string' } },
  });
  if (values.root === undefined) throw new Error('usage: package-server.js --root FOLDER [--port N] [--rate BYTES_PER_S]');
  const server = await startPackageServer({
    port: portOption(values.port, DEFAULT_PORT),
    root: values.root,
    rate: Number(values.rate ?? 0),
  });
  console.log(`listening ${server.url}`);
}

if (isMain(import.meta.url)) {
  main().catch((err) => {
    console.error(err.message);
    process.exit(1);
  });
}
