// The sealed envelope of the version exchange: AES-128-CBC under the envelope key,
// HMAC-SHA256 (same key) over the iv text followed by the value text, all in base64.
import { createCipheriv, createDecipheriv, createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { inflateSync } from 'node:zlib';

const CANONICAL_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

// Standard alphabet, "=" padding, canonical form only; null when the text is not such base64.
export function decodeBase64(text) {
  if (typeof text !== 'string' || !CANONICAL_BASE64.test(text)) return null;
  const bytes = Buffer.from(text, 'base64');
  return bytes.toString('base64') === text ? bytes : null;
}

export function checkKey(key) {
  const bytes = Buffer.from(key, 'utf8');
  if (bytes.length !== 16) throw new Error('the envelope key must be 16 bytes');
  return bytes;
}

export function macOf(key, ivText, valueText) {
  return createHmac('sha256', key).update(ivText + valueText, 'utf8').digest('hex');
}

export function encrypt(key, iv, bytes, { pad = true } = {}) {
  const cipher = createCipheriv('aes-128-cbc', key, iv);
  cipher.setAutoPadding(pad);
  return Buffer.concat([cipher.update(bytes), cipher.final()]);
}

export function seal(key, plaintext) {
  const iv = randomBytes(16);
  const ivText = iv.toString('base64');
  const value = encrypt(key, iv, plaintext).toString('base64');
  return { iv: ivText, value, mac: macOf(key, ivText, value) };
}

function macMatches(key, envelope) {
  if (typeof envelope.mac !== 'string' || typeof envelope.iv !== 'string') return false;
  if (typeof envelope.value !== 'string') return false;
  const expected = Buffer.from(macOf(key, envelope.iv, envelope.value), 'utf8');
  const given = Buffer.from(envelope.mac, 'utf8');
  return given.length === expected.length && timingSafeEqual(given, expected);
}

function fail(text) {
  throw new Error(text);
}

// Opens an envelope object; the mac is checked (in constant time) before anything is decrypted.
export function openEnvelope(key, envelope) {
  if (envelope === null || typeof envelope !== 'object' || Array.isArray(envelope)) {
    fail('envelope is not a JSON object');
  }
  if (!macMatches(key, envelope)) fail('mac missing or wrong');
  const iv = decodeBase64(envelope.iv.trim());
  if (iv === null || iv.length !== 16) fail('iv is not 16 bytes of base64');
  const ciphertext = decodeBase64(envelope.value) ?? fail('value is not base64');
  const decipher = createDecipheriv('aes-128-cbc', key, iv);
  try {
    return Buffer.concat([decipher.update(ciphertext), decipher.final()]);
  } catch {
    return fail('value does not decrypt');
  }
}

function parseJson(text, what) {
  try {
    return JSON.parse(text);
  } catch {
    return fail(`${what} is not JSON`);
  }
}

function utf8(bytes, what) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return fail(`${what} is not UTF-8`);
  }
}

// Opens a request body: zlib stream -> base64 text -> envelope JSON -> plaintext -> VersionRequest.
// Returns what was found on the way, so a caller can show how far a bad body got.
export function openRequestBody(key, body, found = {}) {
  found.zlibHeader = body.subarray(0, 2).toString('hex');
  let inflated;
  try {
    inflated = inflateSync(body);
  } catch {
    fail('body is not a zlib stream');
  }
  const base64Text = utf8(inflated, 'inflated body');
  const envelopeBytes = decodeBase64(base64Text) ?? fail('inflated body is not base64');
  found.envelopeText = utf8(envelopeBytes, 'envelope');
  found.plaintext = utf8(openEnvelope(key, parseJson(found.envelopeText, 'envelope')), 'plaintext');
  const request = parseJson(found.plaintext, 'plaintext');
  if (request === null || typeof request !== 'object' || Array.isArray(request)) {
    fail('plaintext is not a JSON object');
  }
  for (const name of ['channelId', 'udid']) {
    if (typeof request[name] !== 'string') fail(`"${name}" missing or not a string`);
  }
  found.request = request;
  return found;
}
