// The page in Debian's chromium, headless, served by a plain static server on 127.0.0.1 under a
// sub-path with the site's strict policy as a header; every request, failed request and console
// error of the page is recorded. What the browser suites share: their server and browser, opening
// the page, waiting, and screenshots.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

export const subPath = '/some/sub/path/';

// The site's strict policy, sent with every file as a host that can set headers sends it.
export const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self'; img-src 'self'; worker-src 'self'; manifest-src 'self'; " +
  "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the files of `root` at subPath on 127.0.0.1 and a free port, a plain static server with
// the policy and any `headers` given (a header given as null is not sent); `requests` lists the
// paths asked for; close() ends it.
export async function serve(root, headers = {}) {
  const requests = [];
  const top = path.resolve(root);
  const server = http.createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    requests.push(pathname);
    let name = pathname.startsWith(subPath)
      ? decodeURIComponent(pathname.slice(subPath.length)) : null;
    if (name === '') name = 'index.html';
    const file = name === null ? null : path.resolve(top, name);
    if (file === null || path.dirname(file) !== top || request.method !== 'GET') {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const sent = {
        'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
        'Content-Security-Policy': policy,
        'Cache-Control': 'no-cache',
        ...headers,
      };
      for (const name of Object.keys(sent)) if (sent[name] === null) delete sent[name];
      response.writeHead(200, sent).end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const close = () => {
    server.closeAllConnections();
    server.close();
  };
  return { server: { close }, origin: `http://127.0.0.1:${server.address().port}`, requests };
}

export const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

// A browser of its own on `userDataDir`; `options` (a phone's screen, say) replace the defaults,
// but for `args`, which come after the defaults.
export async function launch(userDataDir, { args: extraArgs = [], ...options } = {}) {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  args.push(...extraArgs);
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args,
    viewport: { width: 1024, height: 768 },
    ...options,
  });
  // The page leaves its view here, for canvasRgb.
  await context.addInitScript(() => {
    window.octascopeTest ??= {};
  });
  return context;
}

// Records what a page asks for and what goes wrong in it.
export function watch(page) {
  const seen = { requests: [], failed: [], errors: [] };
  page.on('request', (r) => seen.requests.push(r.url()));
  page.on('requestfailed', (r) => seen.failed.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => {
    if (r.status() >= 400) seen.failed.push(`${r.url()}: ${r.status()}`);
  });
  page.on('console', (m) => {
    if (m.type() === 'error') seen.errors.push(m.text());
  });
  page.on('pageerror', (e) => seen.errors.push(String(e)));
  return seen;
}

export function state(page) {
  return page.evaluate(() => document.getElementById('screen').dataset.state ?? null);
}

export function waitForState(page, wanted, timeout = 20000) {
  return page.waitForFunction((s) => document.getElementById('screen').dataset.state === s,
    wanted, { timeout, polling: 10 });
}

// The 640x480 picture as RGB: the canvas's pixels, or, while the picture is scaled over it and the
// canvas is not drawn, the picture the core presents now.
export async function canvasRgb(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const view = window.octascopeTest?.view;
    const rgba = view?.scaled ? view.picture().data
      : canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return text;
  });
  return Uint8Array.from(Buffer.from(data, 'latin1'));
}

// The still's frame, as the page's address names it.
export async function linkFrame(page) {
  const match = /[#&]frame=(\d+)/.exec(await page.evaluate(() => location.hash));
  return match ? Number(match[1]) : null;
}

// The frame that the page's "link" names, as the pointer comes to it, or null when it is hidden.
export function momentFrame(page) {
  return page.evaluate(() => {
    const link = document.getElementById('moment');
    if (link.hidden) return null;
    link.dispatchEvent(new PointerEvent('pointerenter'));
    const match = /frame=(\d+)/.exec(link.getAttribute('href'));
    return match ? Number(match[1]) : null;
  });
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// OCTASCOPE_WEB_SCREENSHOTS names a folder to keep pictures of the page in.
const screenshots = process.env.OCTASCOPE_WEB_SCREENSHOTS;
export async function snap(page, name) {
  if (screenshots) await page.screenshot({ path: path.join(screenshots, `${name}.png`) });
}

// A suite's server of the site (OCTASCOPE_SITE) and its browser on a profile in `work`, started
// before its tests and ended after them: suite.base is the page's address, suite.context the
// browser, and suite.open(hash, on) a new tab of the page at that link (on another browser if
// given), watched (suite.watched holds what each tab saw).
export function browserSuite(work) {
  const suite = { base: '', context: null, watched: [] };
  let server;
  before(async () => {
    let origin;
    ({ server, origin } = await serve(path.resolve(process.env.OCTASCOPE_SITE)));
    suite.base = origin + subPath;
    suite.context = await launch(path.join(work, 'profile'));
  });
  after(async () => {
    await suite.context?.close();
    server?.close();
  });
  suite.open = async (hash = '', on = suite.context) => {
    const page = await on.newPage();
    suite.watched.push(watch(page));
    await page.goto(suite.base + hash);
    return page;
  };
  return suite;
}
