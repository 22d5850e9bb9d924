// The page in Debian's chromium, headless, served by a plain static server on 127.0.0.1 under a
// sub-path; every request, failed request and console error of the page is recorded.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { chromium } from 'playwright-core';

export const subPath = '/some/sub/path/';

// Serves `root` at subPath with python3 -m http.server, the plain static server, on 127.0.0.1 and
// a free port; close() ends it.
export async function serve(root) {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'octascope-web-serve-'));
  const mount = path.join(top, ...subPath.split('/').filter(Boolean));
  fs.mkdirSync(path.dirname(mount), { recursive: true });
  fs.symlinkSync(path.resolve(root), mount);
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
    '--directory', top], { stdio: ['ignore', 'pipe', 'ignore'] });
  const close = () => {
    server.kill();
    fs.rmSync(top, { recursive: true, force: true });
  };
  process.on('exit', close);
  const port = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const match = / port (\d+)/.exec(said);
      if (match) resolve(Number(match[1]));
    });
    server.on('exit', (code) => reject(new Error(`python3 -m http.server ended (${code})`)));
  });
  return { server: { close }, origin: `http://127.0.0.1:${port}` };
}

export const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

export async function launch(userDataDir) {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args,
    viewport: { width: 1024, height: 768 },
  });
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

// The canvas's pixels as RGB.
export async function canvasRgb(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return text;
  });
  return Uint8Array.from(Buffer.from(data, 'latin1'));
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
