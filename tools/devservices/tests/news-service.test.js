import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startNewsService } from '../news-service.js';

let service;
before(async () => {
  service = await startNewsService();
});
after(() => service.close());
beforeEach(() => fetch(`${service.url}/__control/reset`, { method: 'POST' }));

const get = async (path) => {
  const reply = await fetch(`${service.url}${path}`);
  return { status: reply.status, cors: reply.headers.get('access-control-allow-origin'), body: await reply.text() };
};
const json = async (path) => JSON.parse((await get(path)).body);
const setMode = (mode) => fetch(`${service.url}/__control/config`, { method: 'POST', body: JSON.stringify({ mode }) });

describe('news service', () => {
  test('each region answers its carousel as a bare list, one slide without a link', async () => {
    const slides = await json('/jp/index/carousel');
    assert.equal(slides.length, 3);
    assert.deepEqual(slides.map((s) => s.outerLink === ''), [false, false, true]);
    const picture = await get(new URL(slides[0].h5CarouselImage).pathname);
    assert.equal(picture.status, 200);
    assert.match(picture.body, /^<svg/);
  });

  test('news lists follow typeId and pageSize, in the region language, dated with "/"', async () => {
    const { errCode, data } = await json('/kr/index/listNews?typeId=1&pageSize=2&ageNo=0');
    assert.equal(errCode, 200);
    assert.deepEqual(data.map((item) => item.id), [101, 102]);
    assert.match(data[0].title, /[가-힣]/);
    assert.match(data[0].createTime, /^\d{4}\/\d\d\/\d\d \d\d:\d\d$/);
  });

  test('the partner feed has slides and four categories dated with "-"', async () => {
    const { data } = await json('/partner/feed');
    assert.deepEqual(Object.keys(data.news), ['category1', 'category2', 'category3', 'category4']);
    assert.match(data.news.category4[0].date, /^\d{4}-\d\d-\d\d$/);
    assert.ok(data.carousel.every((slide) => slide.url && slide.src));
  });

  test('every answer allows any origin; unknown paths are 404', async () => {
    assert.equal((await get('/tw/index/carousel')).cors, '*');
    assert.equal((await get('/tw/index/other')).status, 404);
    assert.equal((await get('/xx/index/carousel')).status, 404);
    const preflight = await fetch(`${service.url}/tw/index/carousel`, { method: 'OPTIONS' });
    assert.equal(preflight.status, 204);
  });

  test('fault modes: an error code in the body, or a server error', async () => {
    await setMode('error-code');
    assert.equal((await json('/intl/index/listNews?typeId=0')).errCode, 500);
    await setMode('http500');
    assert.equal((await get('/partner/feed')).status, 500);
    const refused = await fetch(`${service.url}/__control/config`, { method: 'POST', body: '{"mode":"nope"}' });
    assert.equal(refused.status, 400);
  });

  test('records the requests it served', async () => {
    await get('/cn/index/listNews?typeId=2');
    const requests = await json('/__control/requests');
    assert.deepEqual(requests, [{ method: 'GET', path: '/cn/index/listNews', query: '?typeId=2' }]);
  });
});
