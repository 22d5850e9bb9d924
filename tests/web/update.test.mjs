// A new build of the site reaches a visitor who has the old one installed, from a server that
// sends old Last-Modified dates and no Cache-Control (so that the browser's HTTP cache thinks the
// old files fresh for days): after a reload the new script runs, online and then with no
// network; a tab at the end of a show keeps its picture and explores it as the new version.
// The new build is the site's copy with a changed script and a new version. A new build that
// cannot be fetched whole (a file of it missing on the server) leaves the old worker and its
// cache as they were, and no cache of its own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { launch, pause, serve, subPath, waitForState, watch } from './browser.mjs';
import { site, workFolder } from './common.mjs';

const work = workFolder();
const copy = path.join(work, 'site');
const lastModified = new Date(Date.now() - 30 * 24 * 3600 * 1000).toUTCString();

// The build the page runs, as the changed script marks it; null for the site as built.
const build = (page) => page.evaluate(() => document.documentElement.dataset.build ?? null);

// A new build in the copy: its script marks the page, and its service worker has a new version.
function rebuild(copy) {
  fs.appendFileSync(path.join(copy, 'octascope.js'),
    "\ndocument.documentElement.dataset.build = 'new';\n");
  const worker = path.join(copy, 'sw.js');
  const text = fs.readFileSync(worker, 'utf8');
  const changed = text.replace(/const version = '[0-9a-f]{16}';/,
    "const version = '0123456789abcdef';");
  assert.notEqual(changed, text, 'the worker names its version');
  fs.writeFileSync(worker, changed);
}

test('a new build: the next reload runs it, online and offline; an ended show stays', async () => {
  fs.cpSync(site, copy, { recursive: true });
  const own = await serve(copy, { 'Cache-Control': null, 'Last-Modified': lastModified });
  const url = own.origin + subPath;
  const browser = await launch(path.join(work, 'profile'));
  try {
    // The visit, at a still (a page that presents at every animation frame kept headless
    // chromium from ever fetching a new worker here).
    const still = '#seed=8&frame=1000';
    const page = await browser.newPage();
    const seen = watch(page);
    await page.goto(url + still);
    await waitForState(page, 'still');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload(); // now under the worker
    await waitForState(page, 'still');
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
    assert.equal(await build(page), null);

    // A second tab at the end of a show when the new build arrives (while a tab presents the
    // show, headless chromium fetches no new worker at all).
    const ended = await browser.newPage();
    const seenEnded = watch(ended);
    await ended.goto(`${url}#seed=9`);
    await waitForState(ended, 'banner');
    await ended.keyboard.press('KeyA');
    await waitForState(ended, 'show');
    await pause(300);
    await ended.keyboard.press('KeyA');
    await waitForState(ended, 'ended');
    const endedAt = await ended.getAttribute('#moment', 'href');

    rebuild(copy);
    const scripts = () => own.requests.filter((p) => p.endsWith('/octascope.js')).length;
    const scriptsBefore = scripts();
    await page.reload();
    // The new worker fills its cache from the server, takes over, and the page at its still
    // reloads as the new build.
    await page.waitForFunction(() => document.documentElement.dataset.build === 'new', null,
      { timeout: 20000 });
    await waitForState(page, 'still');
    assert.equal(scripts(), scriptsBefore + 1, 'the new script asked of the server once');

    await pause(500);
    assert.equal(await ended.evaluate(() => document.getElementById('screen').dataset.state),
      'ended', 'the ended show stays');
    assert.equal(await build(ended), null, 'as the build it ran in');
    await ended.click('#explore'); // its still is the new build's
    await ended.waitForFunction(() => document.documentElement.dataset.build === 'new', null,
      { timeout: 20000 });
    await waitForState(ended, 'still');
    assert.equal(await ended.evaluate(() => location.hash), endedAt, 'the moment that ended');

    own.server.close();
    await page.reload();
    await waitForState(page, 'still');
    assert.equal(await build(page), 'new', 'the new build, with no network');
    await page.goto(`${url}#seed=8`);
    await page.reload();
    await waitForState(page, 'banner');
    assert.equal(await build(page), 'new', 'its banner, with no network');
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seenEnded.errors, []);
  } finally {
    await browser.close();
    own.server.close();
  }
});

test('a new build with a file missing: no cache of its own, the old worker stays', async () => {
  const broken = path.join(work, 'broken');
  fs.cpSync(site, broken, { recursive: true });
  const own = await serve(broken);
  const browser = await launch(path.join(work, 'broken-profile'));
  try {
    const page = await browser.newPage();
    const seen = watch(page);
    await page.goto(`${own.origin}${subPath}#seed=8&frame=1000`);
    await waitForState(page, 'still');
    await page.evaluate(() => navigator.serviceWorker.ready);
    const caches = () => page.evaluate(() => caches.keys());
    const before = await caches();
    assert.equal(before.length, 1, 'one cache, the installed build\'s');

    rebuild(broken);
    fs.rmSync(path.join(broken, 'FONT-NOTICE.txt'));
    // The new worker is found, fails to fill its cache and is given up.
    const state = await page.evaluate(() => navigator.serviceWorker.getRegistration()
      .then((registration) => new Promise((resolve) => {
        registration.addEventListener('updatefound', () => {
          const worker = registration.installing;
          worker.addEventListener('statechange', () => {
            if (worker.state === 'redundant' || worker.state === 'activated') resolve(worker.state);
          });
        });
        registration.update();
      })));
    assert.equal(state, 'redundant', 'the new worker is not installed');
    assert.deepEqual(await caches(), before, 'the old cache alone');
    await page.reload();
    await waitForState(page, 'still');
    assert.equal(await build(page), null, 'the old build runs on');
    assert.deepEqual(seen.errors, []);
  } finally {
    await browser.close();
    own.server.close();
  }
});
