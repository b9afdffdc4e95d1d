#!/usr/bin/env node
// Local stand-in of the event-report service: takes signed event batches (POST /events) and
// device-id reports (GET /deviceid), checks every signature with the shared sign key, records
// what came, and answers, or fails on purpose when a fault is queued through /__control.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';
import { control, isMain, listen, portOption, readBody, readJson, sendJson } from './lib/http.js';
import { takeFault } from './lib/faults.js';

export const DEFAULT_PORT = 18630;
export const DEMO_SIGN_KEY = 'velmora-demo-sign-key';
export const SILENT_MS = 15000;

const FAULT_KINDS = ['http500', 'drop', 'silent', 'endless', 'hold'];
const ENDLESS_PIECE = Buffer.alloc(64 * 1024, 'x');
const ENDPOINTS = ['/events', '/deviceid'];

// The signature of a record: "key=value&" for every member but "sign" in code-unit order of
// the keys, then the sign key (or, without one, the last "&" dropped), as lower-case hex MD5.
export function signText(fields, signKey) {
  const keys = Object.keys(fields)
    .filter((key) => key !== 'sign')
    .sort();
  const text = keys.map((key) => `${key}=${fields[key]}&`).join('');
  if (text === '') return '';
  return signKey === '' ? text.slice(0, -1) : text + signKey;
}

export function signatureOf(fields, signKey) {
  const text = signText(fields, signKey);
  return text === '' ? '' : createHash('md5').update(text, 'utf8').digest('hex');
}

// A record passes when every value is a string and its "sign" is the signature of the rest.
export function signIsValid(fields, signKey) {
  return (
    fields !== null &&
    typeof fields === 'object' &&
    !Array.isArray(fields) &&
    Object.values(fields).every((value) => typeof value === 'string') &&
    typeof fields.sign === 'string' &&
    fields.sign === signatureOf(fields, signKey)
  );
}

function readEvents(state, text) {
  let events;
  try {
    events = JSON.parse(text);
  } catch {
    return { error: 'body is not JSON' };
  }
  if (!Array.isArray(events)) return { error: 'body is not a JSON array' };
  return { events, valid: events.map((event) => signIsValid(event, state.signKey)) };
}

const verdict = (valid) =>
  valid ? { status: 200, body: { code: 0, message: 'ok' } } : { status: 403, body: { code: 403, message: 'bad sign' } };

async function receive(state, req, url) {
  if (url.pathname === '/events') {
    if (req.method !== 'POST') return { status: 405 };
    const text = (await readBody(req)).toString('utf8');
    const { events, valid, error } = readEvents(state, text);
    const headers = { contentType: req.headers['content-type'] ?? null, cacheControl: req.headers['cache-control'] ?? null };
    const record = { headers, text, events: events ?? null, valid: valid ?? [], error: error ?? null, fault: null };
    state.batches.push(record);
    if (error) return { record, status: 400, body: { code: 400, message: error } };
    return { record, ...verdict(valid.every(Boolean)) };
  }
  if (url.pathname === '/deviceid') {
    if (req.method !== 'GET') return { status: 405 };
    const items = [...url.searchParams.entries()];
    const fields = Object.fromEntries(items);
    const valid = items.length === Object.keys(fields).length && signIsValid(fields, state.signKey);
    const record = { query: url.search, items, cacheControl: req.headers['cache-control'] ?? null, valid, fault: null };
    state.deviceIds.push(record);
    return { record, ...verdict(valid) };
  }
  return { status: 404 };
}

// A 200 body without a length that goes on for as long as the client reads it. The record
// keeps how many body bytes went out and whether the client has closed the connection.
function sendEndless(res, record) {
  Object.assign(record, { bytesSent: 0, closed: false });
  res.on('close', () => (record.closed = true));
  const pump = () => {
    while (!res.destroyed) {
      record.bytesSent += ENDLESS_PIECE.length;
      if (!res.write(ENDLESS_PIECE)) return;
    }
  };
  res.on('drain', pump);
  res.writeHead(200, { 'Content-Type': 'text/plain' });
  pump();
}

async function serveReport(state, req, res) {
  const url = new URL(req.url, 'http://127.0.0.1');
  const answer = await receive(state, req, url);
  const fault = answer.record ? takeFault(state, url.pathname) : null;
  if (answer.record) answer.record.fault = fault?.kind ?? null;
  if (fault?.kind === 'drop') return req.socket.destroy();
  if (fault?.kind === 'http500') return sendJson(res, 500, { code: 500, message: 'fault' });
  if (fault?.kind === 'endless') return sendEndless(res, answer.record);
  if (fault?.kind === 'silent') {
    const timer = setTimeout(() => sendJson(res, answer.status, answer.body ?? {}), fault.ms);
    res.on('close', () => clearTimeout(timer));
    return undefined;
  }
  if (fault?.kind === 'hold') {
    const release = () => sendJson(res, answer.status, answer.body ?? {});
    state.held.push(release);
    res.on('close', () => {
      const at = state.held.indexOf(release);
      if (at >= 0) state.held.splice(at, 1);
    });
    return undefined;
  }
  return sendJson(res, answer.status, answer.body ?? {});
}

function readFault(value) {
  const { kind, count, path, ms = SILENT_MS } = value;
  if (!FAULT_KINDS.includes(kind)) throw new Error(`kind must be one of ${FAULT_KINDS.join(', ')}`);
  if (count !== undefined && !(Number.isInteger(count) && count > 0)) throw new Error('count must be a positive integer');
  if (path !== undefined && !ENDPOINTS.includes(path)) throw new Error(`path must be one of ${ENDPOINTS.join(', ')}`);
  if (!(Number.isInteger(ms) && ms > 0)) throw new Error('ms must be a positive integer');
  return { kind, count, path, ms };
}

async function serveControl(state, req, res) {
  await control(res, async () => {
    const route = `${req.method} ${req.url}`;
    if (route === 'GET /__control/batches') return [200, state.batches];
    if (route === 'GET /__control/deviceids') return [200, state.deviceIds];
    if (route === 'GET /__control/faults') return [200, state.faults];
    if (route === 'POST /__control/faults') {
      state.faults.push(readFault(await readJson(req)));
      return [200, state.faults];
    }
    if (route === 'POST /__control/release') {
      const held = state.held.splice(0);
      for (const release of held) release();
      return [200, { released: held.length }];
    }
    if (route === 'POST /__control/reset') {
      state.batches.length = 0;
      state.deviceIds.length = 0;
      state.faults.length = 0;
      return [200, {}];
    }
    return [404, { error: `no control endpoint ${route}` }];
  });
}

// Starts the service on 127.0.0.1 with the given sign key; `state` holds what it recorded.
export async function startReportService({ port = 0, signKey = DEMO_SIGN_KEY } = {}) {
  const state = { signKey, batches: [], deviceIds: [], faults: [], held: [] };
  const server = createServer((req, res) => {
    const handler = req.url.startsWith('/__control/') ? serveControl : serveReport;
    handler(state, req, res).catch(() => req.socket.destroy());
  });
  return { ...(await listen(server, port)), state };
}

async function main() {
  const { values } = parseArgs({ options: { port: { type: 'string' }, 'sign-key': { type: 'string' } } });
  const signKey = values['sign-key'] ?? process.env.VELMORA_SIGN_KEY ?? DEMO_SIGN_KEY;
  const service = await startReportService({ port: portOption(values.port, DEFAULT_PORT), signKey });
  console.log(`listening ${service.url}`);
}

if (isMain(import.meta.url)) {
  main().catch((err) => {
    console.error(err.message);
    process.exit(1);
  });
}
