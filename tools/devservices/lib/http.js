// Small HTTP helpers shared by the services.
import { pathToFileURL } from 'node:url';

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const pieces = [];
    req.on('data', (piece) => pieces.push(piece));
    req.on('end', () => resolve(Buffer.concat(pieces)));
    req.on('error', reject);
  });
}

export function sendJson(res, status, value) {
  const text = JSON.stringify(value ?? null);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

export async function readJson(req) {
  const text = (await readBody(req)).toString('utf8');
  if (text.trim() === '') return {};
  const value = JSON.parse(text);
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error('expected a JSON object');
  }
  return value;
}

// Runs a control handler; a handler error becomes a 400 with {"error": text}.
export async function control(res, handler) {
  try {
    const [status, value] = await handler();
    sendJson(res, status, value);
  } catch (err) {
    sendJson(res, 400, { error: err.message });
  }
}

// Listens on the loopback address only; resolves with the base URL and a close function that
// also ends connections still held open (hung or stalled replies).
export function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}`;
      const close = () =>
        new Promise((done) => {
          server.close(() => done());
          server.closeAllConnections();
        });
      resolve({ url, port: server.address().port, close });
    });
  });
}

export function isMain(moduleUrl) {
  return process.argv[1] !== undefined && moduleUrl === pathToFileURL(process.argv[1]).href;
}

export function portOption(text, fallback) {
  const port = text === undefined ? fallback : Number(text);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad port: ${text}`);
  return port;
}
