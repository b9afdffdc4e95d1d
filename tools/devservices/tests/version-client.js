// A launcher-side client of the version exchange, written on its own (not from lib/) so the
// service's sealing is checked against a second reading of the protocol.
import { createCipheriv, createDecipheriv, createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { deflateSync } from 'node:zlib';

export class ClientError extends Error {
  constructor(kind, text) {
    super(`${kind}: ${text}`);
    this.kind = kind;
    this.text = text;
  }
}

const EMPTY = 'the remote json response is empty';
const UNREADABLE = 'the remote json response is can not decrypt to json';
const json = (text) => new ClientError('JsonError', text);

function strictBase64(text) {
  const bytes = Buffer.from(text, 'base64');
  return bytes.toString('base64') === text ? bytes : null;
}

const hmacHex = (key, text) => createHmac('sha256', key).update(text).digest('hex');

export function buildRequestBody(request, keyText) {
  const key = Buffer.from(keyText, 'ascii');
  const iv = randomBytes(16);
  const cipher = createCipheriv('aes-128-cbc', key, iv);
  const value = Buffer.concat([cipher.update(JSON.stringify(request)), cipher.final()]).toString('base64');
  const ivText = iv.toString('base64');
  const envelope = JSON.stringify({ iv: ivText, mac: hmacHex(key, ivText + value), value });
  return deflateSync(Buffer.from(envelope).toString('base64'), { level: 9, windowBits: 15, memLevel: 8 });
}

function parseObject(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    throw json('not JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw json('not a JSON object');
  return value;
}

// Returns the plaintext text of a reply body, or throws the error the launcher would raise.
export function openReply(text, keyText) {
  const key = Buffer.from(keyText, 'ascii');
  if (text === '') throw json(EMPTY);
  const envelopeBytes = strictBase64(text);
  if (envelopeBytes === null) throw json(UNREADABLE);
  const envelope = parseObject(envelopeBytes.toString('utf8'));
  const { iv, value, mac } = envelope;
  const expected = hmacHex(key, `${typeof iv === 'string' ? iv : ''}${typeof value === 'string' ? value : ''}`);
  if (typeof mac !== 'string' || mac.length !== 64 || !timingSafeEqual(Buffer.from(mac), Buffer.from(expected))) {
    throw json(UNREADABLE);
  }
  if (typeof iv !== 'string' || typeof value !== 'string') throw json('iv or value not a string');
  const ivBytes = strictBase64(iv.trim());
  if (ivBytes === null || ivBytes.length !== 16) throw json('bad iv');
  const cipherBytes = strictBase64(value);
  if (cipherBytes === null) throw json('value not base64');
  let plain;
  try {
    const decipher = createDecipheriv('aes-128-cbc', key, ivBytes);
    plain = Buffer.concat([decipher.update(cipherBytes), decipher.final()]);
  } catch {
    throw json('bad padding');
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(plain);
  } catch {
    throw json('plaintext not UTF-8');
  }
}

// The answer as the launcher reads it: a DownloadInfo-shaped object.
export function readAnswer(plaintext) {
  const data = parseObject(plaintext).data;
  if (data === null || typeof data !== 'object' || Array.isArray(data)) throw json('no data object');
  if (typeof data.version !== 'string') throw json("the remote json response don't have version key");
  if (data.version === '') throw json('the remote response version is empty');
  const hash = typeof data.xxh64 === 'string' ? data.xxh64 : data.md5;
  if (typeof hash !== 'string' || !('xxh64' in data)) throw json('no hash');
  if (typeof data.url !== 'string' || !('size' in data)) throw json('no url or size');
  const size = Number.isSafeInteger(data.size) && data.size >= 0 ? data.size : null;
  return { version: data.version.trim(), download_url: data.url.split(';')[0], md5: hash, size };
}

export async function requestVersion(baseUrl, keyText, request = { channelId: '5028', udid: 'test-udid' }) {
  let text;
  try {
    const reply = await fetch(`${baseUrl}/User/windowsDownload`, {
      method: 'POST',
      body: buildRequestBody(request, keyText),
    });
    text = await reply.text();
  } catch (err) {
    throw new ClientError('NetError', err.message);
  }
  return readAnswer(openReply(text, keyText));
}
