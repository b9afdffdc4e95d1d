#!/usr/bin/env node
// Local stand-in of the product sites' news services: per region a carousel and news lists,
// the partner publisher's single feed, the slide pictures, and plain pages for the site links.
// Every answer allows any origin, as the launcher's page calls from its own scheme.
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';
import { control, isMain, listen, portOption, readJson } from './lib/http.js';

export const DEFAULT_PORT = 18650;

// The news services by path prefix, with their language's texts.
export const REGIONS = {
  intl: { name: 'Global', titles: ['Season of Embers begins', 'Server maintenance on Thursday', 'Patch 1.2 notes', 'Crystal Spire event'] },
  tw: { name: '台灣', titles: ['餘燼之季正式開啟', '週四伺服器維護公告', '1.2 版本更新說明', '水晶尖塔活動'] },
  kr: { name: '한국', titles: ['잿불의 시즌 시작', '목요일 서버 점검 안내', '1.2 패치 노트', '수정 첨탑 이벤트'] },
  cn: { name: '中国大陆', titles: ['余烬之季正式开启', '周四服务器维护公告', '1.2 版本更新说明', '水晶尖塔活动'] },
  jp: { name: '日本', titles: ['残り火のシーズン開幕', '木曜日のメンテナンスのお知らせ', 'Ver.1.2 アップデート情報', 'クリスタルスパイアイベント'] },
};

const MODES = ['ok', 'error-code', 'http500'];
const SLIDE_COLOURS = ['#27d7c9', '#e0a23c', '#8f6ad8'];

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type',
};

const slidePicture = (region, index) => `<svg xmlns="http://www.w3.org/2000/svg" width="460" height="208" viewBox="0 0 460 208">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#0b1520"/><stop offset="1" stop-color="${SLIDE_COLOURS[index % 3]}"/></linearGradient></defs>
<rect width="460" height="208" fill="url(#g)"/>
<circle cx="380" cy="60" r="90" fill="#fff" opacity="0.08"/>
<text x="60" y="120" font-family="Noto Sans CJK JP, sans-serif" font-size="22" font-weight="bold" fill="#fff">${REGIONS[region].titles[index]}</text>
<text x="62" y="152" font-family="DejaVu Sans, sans-serif" font-size="14" letter-spacing="3" fill="#fff" opacity="0.75">VELMORA · ${region.toUpperCase()}</text>
</svg>`;

function carousel(base, region) {
  return [0, 1, 2].map((index) => ({
    // The last slide has no link, so it ignores clicks.
    outerLink: index < 2 ? `${base}/site/${region}/event${index + 1}.html` : '',
    h5CarouselImage: `${base}/images/${region}/slide-${index}.svg`,
  }));
}

function newsList(region, query) {
  const typeId = Number(query.get('typeId') ?? 0);
  const pageSize = Math.max(0, Number(query.get('pageSize') ?? 2));
  const titles = REGIONS[region].titles;
  const data = Array.from({ length: Math.min(pageSize, 4) }, (_, i) => ({
    id: typeId * 100 + i + 1,
    title: titles[(typeId + i) % titles.length],
    createTime: `2024/03/${String(15 - i).padStart(2, '0')} 10:0${i}`,
  }));
  return { errCode: 200, message: 'ok', data };
}

function partnerFeed(base) {
  const item = (category, i) => ({
    title: `${REGIONS.intl.titles[(category + i) % 4]} (${category + 1}.${i + 1})`,
    url: `${base}/site/partner/news-${category + 1}-${i + 1}.html`,
    date: `2024-03-${String(15 - i).padStart(2, '0')}`,
  });
  const news = Object.fromEntries([0, 1, 2, 3].map((c) => [`category${c + 1}`, [0, 1, 2].map((i) => item(c, i))]));
  const slides = [0, 1].map((i) => ({ url: `${base}/site/partner/event${i + 1}.html`, src: `${base}/images/intl/slide-${i}.svg` }));
  return { code: 0, data: { carousel: slides, news } };
}

const page = (title) =>
  `<!doctype html><meta charset="utf-8"><title>${title}</title><body style="font-family:sans-serif;background:#0b1520;color:#fff"><h1>${title}</h1></body>`;

function send(res, status, type, body) {
  res.writeHead(status, { ...CORS, 'Content-Type': type, 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function serveNews(state, req, res) {
  const url = new URL(req.url, state.base);
  state.requests.push({ method: req.method, path: url.pathname, query: url.search });
  if (req.method === 'OPTIONS') return send(res, 204, 'text/plain', '');
  if (req.method !== 'GET') return send(res, 405, 'text/plain', '');
  const [, region, ...rest] = url.pathname.split('/');
  const route = rest.join('/');
  if (region === 'images' && REGIONS[rest[0]] && /^slide-[0-2]\.svg$/.test(rest[1] ?? '')) {
    return send(res, 200, 'image/svg+xml', slidePicture(rest[0], Number(rest[1][6])));
  }
  if (region === 'site' || region === 'social') return send(res, 200, 'text/html; charset=utf-8', page(`Velmora ${url.pathname}`));
  const answer = region === 'partner' && route === 'feed' ? partnerFeed(state.base) : regionAnswer(state, region, route, url);
  if (answer === undefined) return send(res, 404, 'text/plain', '');
  if (state.config.mode === 'http500') return send(res, 500, 'text/plain', '');
  if (state.config.mode === 'error-code') return sendAnswer(res, { errCode: 500, message: 'service unavailable' });
  return sendAnswer(res, answer);
}

function regionAnswer(state, region, route, url) {
  if (!REGIONS[region]) return undefined;
  if (route === 'index/carousel') return carousel(state.base, region);
  if (route === 'index/listNews') return newsList(region, url.searchParams);
  return undefined;
}

function sendAnswer(res, value) {
  send(res, 200, 'application/json', JSON.stringify(value));
}

async function serveControl(state, req, res) {
  await control(res, async () => {
    const route = `${req.method} ${req.url}`;
    if (route === 'GET /__control/requests') return [200, state.requests];
    if (route === 'POST /__control/reset') {
      state.config = { mode: 'ok' };
      state.requests.length = 0;
      return [200, state.config];
    }
    if (route === 'POST /__control/config') {
      const { mode } = await readJson(req);
      if (!MODES.includes(mode)) throw new Error(`mode must be one of ${MODES.join(', ')}`);
      state.config = { mode };
      return [200, state.config];
    }
    return [404, { error: `no control endpoint ${route}` }];
  });
}

// Starts the service on 127.0.0.1; `state.requests` records every news request.
export async function startNewsService({ port = 0 } = {}) {
  const state = { base: '', config: { mode: 'ok' }, requests: [] };
  const server = createServer((req, res) => {
    if (req.url.startsWith('/__control/')) serveControl(state, req, res).catch(() => req.socket.destroy());
    else serveNews(state, req, res);
  });
  const service = await listen(server, port);
  state.base = service.url;
  return { ...service, state };
}

async function main() {
  const { values } = parseArgs({ options: { port: { type: 'string' } } });
  const service = await startNewsService({ port: portOption(values.port, DEFAULT_PORT) });
  console.log(`listening ${service.url}`);
}

if (isMain(import.meta.url)) {
  main().catch((err) => {
    console.error(err.message);
    process.exit(1);
  });
}
