#!/usr/bin/env node
// Local stand-in of the version service: opens the sealed request, records it, and answers
// with a sealed version record, or with one of the faulty replies chosen through /__control.
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';
import { checkKey, encrypt, macOf, openRequestBody } from './lib/envelope.js';
import { control, isMain, listen, portOption, readBody, readJson } from './lib/http.js';

export const ENDPOINT = '/User/windowsDownload';
export const DEMO_KEY = 'velmora-demo-key';
export const DEFAULT_PORT = 18610;

const PLACEHOLDER_DATA = {
  version: '1.0.0',
  url: 'http://127.0.0.1:18620/package.zip',
  size: 0,
  xxh64: 'ef46db3751d8e999',
};

const b64 = (text) => Buffer.from(text, 'utf8').toString('base64');
const textOrEmpty = (value) => (typeof value === 'string' ? value : '');

// PKCS#7 replaced by zero bytes (at least one), so the last byte is never a valid pad length.
function zeroPadded(bytes) {
  return Buffer.concat([bytes, Buffer.alloc(16 - (bytes.length % 16))]);
}

// Seals the plaintext; the options alter the iv/value texts before the mac is taken over
// them (so the mac stays right), or alter the mac itself.
function sealWith(key, plaintext, { iv: ivFn, value: valueFn, mac: macFn, pad = true } = {}) {
  const ivBytes = randomBytes(16);
  const cipherText = encrypt(key, ivBytes, pad ? plaintext : zeroPadded(plaintext), { pad }).toString('base64');
  const iv = ivFn ? ivFn(ivBytes.toString('base64')) : ivBytes.toString('base64');
  const value = valueFn ? valueFn(cipherText) : cipherText;
  const mac = macOf(key, textOrEmpty(iv), textOrEmpty(value));
  return { iv, value, mac: macFn ? macFn(mac) : mac };
}

const sealed = (options) => (ctx) => ({
  status: ctx.config.status,
  body: b64(JSON.stringify(sealWith(ctx.key, ctx.plaintext, options))),
});
const withPlaintext = (bytes) => (ctx) => sealed()({ ...ctx, plaintext: bytes });
const body = (text, status) => (ctx) => ({ status: status ?? ctx.config.status, body: text });
const flipFirstDigit = (mac) => (mac[0] === '0' ? '1' : '0') + mac.slice(1);

// Every reply the service can give, by mode name.
export const MODES = {
  ok: sealed(),
  empty: body(''),
  http500: body('', 500),
  'not-base64': body('this is not base64!'),
  'trailing-newline': (ctx) => {
    const reply = sealed()(ctx);
    return { ...reply, body: `${reply.body}\n` };
  },
  'bad-mac': sealed({ mac: flipFirstDigit }),
  'no-mac': sealed({ mac: () => undefined }),
  'envelope-not-json': body(b64('{"iv":')),
  'envelope-not-object': body(b64('["iv","value","mac"]')),
  'no-iv': sealed({ iv: () => undefined }),
  'no-value': sealed({ value: () => undefined }),
  'iv-not-string': sealed({ iv: () => 16 }),
  'value-not-string': sealed({ value: () => 16 }),
  'iv-not-base64': sealed({ iv: () => 'not base64' }),
  'value-not-base64': sealed({ value: () => 'not base64' }),
  'iv-short': sealed({ iv: (iv) => Buffer.from(iv, 'base64').subarray(0, 8).toString('base64') }),
  'iv-blanks': sealed({ iv: (iv) => ` ${iv} ` }),
  'value-blanks': sealed({ value: (value) => ` ${value} ` }),
  'bad-padding': sealed({ pad: false }),
  'plaintext-not-utf8': withPlaintext(Buffer.from('{"data":{"version":"\xff\xfe"}}', 'latin1')),
  hang: () => ({ action: 'hang' }),
  reset: () => ({ action: 'reset' }),
  'cut-body': (ctx) => ({ ...sealed()(ctx), action: 'cut' }),
};

function defaultConfig(data) {
  return { mode: 'ok', status: 200, data: structuredClone(data), plaintext: null };
}

const CONFIG_CHECKS = {
  mode: (v) => Object.hasOwn(MODES, v),
  status: (v) => Number.isInteger(v) && v >= 200 && v <= 599,
  data: () => true,
  plaintext: (v) => v === null || typeof v === 'string',
};

function mergeConfig(config, changes) {
  for (const [name, value] of Object.entries(changes)) {
    const check = CONFIG_CHECKS[name];
    if (!check) throw new Error(`unknown setting "${name}"`);
    if (!check(value)) throw new Error(`bad value for "${name}": ${JSON.stringify(value)}`);
  }
  return { ...config, ...changes };
}

function replyPlaintext(config) {
  return Buffer.from(config.plaintext ?? JSON.stringify({ data: config.data }), 'utf8');
}

// Acts on the reply and notes in the request's record what the client gets: "held" (nothing, the
// request stays open), "reset", "cut" or "sent".
function deliver(req, res, reply, record) {
  record.reply = reply.action === 'hang' ? 'held' : (reply.action ?? 'sent');
  if (reply.action === 'hang') return;
  if (reply.action === 'reset') {
    req.socket.destroy();
    return;
  }
  const bytes = Buffer.from(reply.body, 'utf8');
  res.writeHead(reply.status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': bytes.length });
  if (reply.action === 'cut') {
    res.write(bytes.subarray(0, bytes.length >> 1), () => req.socket.destroy());
    return;
  }
  res.end(bytes);
}

function recordRequest(state, req, bodyBytes) {
  const record = { method: req.method, path: req.url, headers: req.headers, bodyBytes: bodyBytes.length };
  if (req.method === 'POST' && req.url === ENDPOINT) {
    try {
      openRequestBody(state.key, bodyBytes, record);
    } catch (err) {
      record.error = err.message;
    }
  }
  state.lastRequest = record;
  return record;
}

async function serveVersion(state, req, res) {
  const record = recordRequest(state, req, await readBody(req));
  if (req.url !== ENDPOINT) return deliver(req, res, { status: 404, body: '' }, record);
  if (req.method !== 'POST') return deliver(req, res, { status: 405, body: '' }, record);
  if (record.error) return deliver(req, res, { status: 400, body: '' }, record);
  const ctx = { key: state.key, config: state.config, plaintext: replyPlaintext(state.config) };
  deliver(req, res, MODES[state.config.mode](ctx), record);
}

function serveControl(state, req, res) {
  const route = `${req.method} ${req.url}`;
  return control(res, async () => {
    if (route === 'GET /__control/config') return [200, state.config];
    if (route === 'POST /__control/config') {
      state.config = mergeConfig(state.config, await readJson(req));
      return [200, state.config];
    }
    if (route === 'POST /__control/reset') {
      state.config = defaultConfig(state.data);
      state.lastRequest = null;
      return [200, state.config];
    }
    if (route === 'GET /__control/last-request') return [200, state.lastRequest];
    return [404, { error: `no control endpoint ${route}` }];
  });
}

// Starts the service on 127.0.0.1. `data` is the version record answered until changed.
export async function startVersionService({ port = 0, key = DEMO_KEY, data = PLACEHOLDER_DATA } = {}) {
  const state = { key: checkKey(key), data, config: defaultConfig(data), lastRequest: null };
  const server = createServer((req, res) => {
    const handler = req.url.startsWith('/__control/') ? serveControl : serveVersion;
    handler(state, req, res).catch(() => req.socket.destroy());
  });
  return { ...(await listen(server, port)), state };
}

async function main() {
  const { values } = parseArgs({ options: { port: { type: 'string' }, key: { type: 'string' } } });
  const service = await startVersionService({
    port: portOption(values.port, DEFAULT_PORT),
    key: values.key ?? process.env.VELMORA_ENVELOPE_KEY ?? DEMO_KEY,
  });
  console.log(`listening ${service.url}`);
}

if (isMain(import.meta.url)) {
  main().catch((err) => {
    console.error(err.message);
    process.exit(1);
  });
}
