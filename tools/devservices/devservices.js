#!/usr/bin/env node
// Starts the local services for the demo: the package server over a folder, the version
// service announcing one package from that folder, and with --news-port the news service.
import { stat } from 'node:fs/promises';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { isMain, portOption } from './lib/http.js';
import { fileXxh64Hex } from './lib/xxh64.js';
import * as news from './news-service.js';
import * as packages from './package-server.js';
import * as reports from './report-service.js';
import * as versions from './version-service.js';

const USAGE = `usage: devservices.js --root FOLDER [--package FILE --version TEXT]
  [--version-port N] [--package-port N] [--news-port N] [--report-port N] [--key KEY] [--rate BYTES_PER_S]`;

// The version record of a file under the package server: its URL, length and XXH64.
export async function recordFor(root, name, version, serverUrl) {
  const path = join(root, name);
  const url = `${serverUrl}/${name.split('/').map(encodeURIComponent).join('/')}`;
  return { version, url, size: (await stat(path)).size, xxh64: await fileXxh64Hex(path) };
}

export async function startAll(options) {
  const packageServer = await packages.startPackageServer({
    port: options.packagePort,
    root: options.root,
    rate: options.rate,
  });
  const data = options.package ? await recordFor(options.root, options.package, options.version, packageServer.url) : undefined;
  const versionService = await versions.startVersionService({ port: options.versionPort, key: options.key, data });
  const newsService = options.newsPort === undefined ? undefined : await news.startNewsService({ port: options.newsPort });
  const reportService =
    options.reportPort === undefined ? undefined : await reports.startReportService({ port: options.reportPort, signKey: options.signKey });
  return { packageServer, versionService, newsService, reportService };
}

function readOptions() {
  const { values } = parseArgs({
    options: Object.fromEntries(
      ['root', 'package', 'version', 'version-port', 'package-port', 'news-port', 'report-port', 'key', 'rate'].map((name) => [name, { type: 'string' }]),
    ),
  });
  if (values.root === undefined) throw new Error(USAGE);
  return {
    root: values.root,
    package: values.package,
    version: values.version ?? '1.0.0',
    versionPort: portOption(values['version-port'], versions.DEFAULT_PORT),
    packagePort: portOption(values['package-port'], packages.DEFAULT_PORT),
    newsPort: values['news-port'] === undefined ? undefined : portOption(values['news-port']),
    reportPort: values['report-port'] === undefined ? undefined : portOption(values['report-port']),
    signKey: process.env.VELMORA_SIGN_KEY ?? reports.DEMO_SIGN_KEY,
    key: values.key ?? process.env.VELMORA_ENVELOPE_KEY ?? versions.DEMO_KEY,
    rate: Number(values.rate ?? 0),
  };
}

async function main() {
  const { packageServer, versionService, newsService, reportService } = await startAll(readOptions());
  console.log(`package server listening ${packageServer.url}`);
  console.log(`version service listening ${versionService.url}`);
  if (newsService) console.log(`news service listening ${newsService.url}`);
  if (reportService) console.log(`report service listening ${reportService.url}`);
}

if (isMain(import.meta.url)) {
  main().catch((err) => {
    console.error(err.message);
    process.exit(1);
  });
}
