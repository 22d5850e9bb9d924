// The page in a headless browser: the banner, a key that starts the show, colours, a lone Shift
// that is no key, a key that ends it, a tap that does the same, the pause of a hidden page,
// stills equal pixel for pixel to octascope-render's PNGs, links to a moment, bad links (hostile
// ones too), and no console error, failed request or request outside the site under its strict
// policy; the site's files, its manifest and service worker; and the picture fitted to the
// screen by the rule every host shares, in device pixels, at a laptop's, a phone's, a high-density
// and a full-HD screen's size, where it is scaled by the page's SIMD kernel pixel for pixel as the
// native copy scales it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { browserSuite, canvasRgb, momentFrame, pause, policy, snap, state, subPath, waitForState,
  watch } from './browser.mjs';
import { bytesAt, firstDifference, loadCore, readPng, renderArgs, runRender, site, workFolder }
  from './common.mjs';

const work = workFolder();
const suite = browserSuite(work);
const { open, watched } = suite;

function colourCount(rgb) {
  const colours = new Set();
  for (let i = 0; i < rgb.length; i += 3) colours.add((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
  return colours.size;
}

// The native copy by area of a moment's picture to w x h, in RGBA bytes.
function nativeScaled(run, w, h) {
  const screen = path.join(work, 'scaled-screen');
  const dac = path.join(work, 'scaled-dac');
  runRender([...renderArgs(run), '--screen', screen, '--dac', dac]);
  return execFileSync(process.env.OCTASCOPE_SCALE_PROBE, [screen, dac, String(w), String(h)],
    { maxBuffer: 1 << 26 });
}

// The native renderer's picture of a moment.
function nativeStill(run) {
  return nativePicture(renderArgs(run));
}
function nativePicture(args) {
  const file = path.join(work, 'still.png');
  runRender([...args, '--png', file]);
  return readPng(file).rgb;
}

test('banner, a key, colours, a lone Shift, a key that ends, a tap', async () => {
  const page = await open();
  await waitForState(page, 'banner');
  await pause(200);
  await snap(page, 'banner');

  // The banner as the core draws it at the mode's first text cell: light grey on black.
  const { core, page: show } = await loadCore();
  core.web_banner(show);
  const banner = bytesAt(core, core.web_present(show, 0), 640 * 480 * 4);
  const expected = new Uint8Array(640 * 480 * 3);
  for (let i = 0; i < 640 * 480; ++i) expected.set(banner.subarray(i * 4, i * 4 + 3), i * 3);
  const shown = await canvasRgb(page);
  assert.equal(firstDifference(expected, shown, 640), null, 'the banner');
  assert.equal(colourCount(shown), 2);
  assert.ok(shown.subarray(0, 640 * 16 * 3).includes(170), 'text in the first line');

  await page.keyboard.press('Shift');
  await pause(300);
  assert.equal(await state(page), 'banner', 'a lone Shift does not start the show');

  await page.keyboard.press('KeyA');
  await waitForState(page, 'show');
  await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    const { view } = window.octascopeTest;
    const rgba = view.scaled ? view.picture().data
      : canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
    const colours = new Set();
    for (let i = 0; i < rgba.length; i += 4) {
      colours.add((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
    }
    return colours.size > 40;
  }, null, { timeout: 20000, polling: 200 });
  await snap(page, 'show');

  const before = await momentFrame(page);
  await page.keyboard.press('Shift');
  await pause(300);
  assert.equal(await state(page), 'show', 'a lone Shift does not end the show');
  assert.ok((await momentFrame(page)) > before, 'the show goes on');

  await page.keyboard.press('KeyX');
  await waitForState(page, 'ended');
  const ended = await canvasRgb(page);
  await pause(300);
  assert.equal(firstDifference(ended, await canvasRgb(page), 640), null, 'the picture stops');
  const line = await page.textContent('#status');
  assert.match(line, /ended after \d+ frames\. A key or a tap starts a new one\./);
  await snap(page, 'ended');

  await page.keyboard.press('Enter');
  await waitForState(page, 'banner');
  await page.click('#screen');
  await waitForState(page, 'show');
  await pause(100);
  await page.click('#screen');
  await waitForState(page, 'ended');
  await page.close();
});

test('the starting key asks for full screen; the Escape that leaves it is not a key', async () => {
  const page = await open();
  await waitForState(page, 'banner');
  await page.keyboard.press('KeyS');
  await waitForState(page, 'show');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  await page.keyboard.press('Escape');
  await pause(200);
  assert.equal(await state(page), 'show', 'Escape in full screen');
  // The browser leaves full screen, and its Escape reaches the page just after.
  await page.evaluate(() => document.exitFullscreen());
  await page.keyboard.press('Escape');
  await pause(200);
  assert.equal(await state(page), 'show', 'the Escape that left full screen');
  await pause(500);
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended');

  await page.keyboard.press('KeyS');
  await waitForState(page, 'banner');
  await page.keyboard.press('KeyS');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  await page.keyboard.press('KeyE');
  await waitForState(page, 'ended');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
  await page.close();
});

test('two keys at the banner end the show before its first frame', async () => {
  const page = await open('#seed=5');
  await waitForState(page, 'banner');
  await page.evaluate(() => {
    for (const key of ['a', 'b']) document.dispatchEvent(new KeyboardEvent('keydown', { key }));
  });
  await waitForState(page, 'ended');
  assert.match(await page.textContent('#status'), /ended after 0 frames/);
  await page.close();
});

test('a hidden page pauses the show, which goes on from there without rushing', async () => {
  const page = await open();
  await waitForState(page, 'banner');
  await page.keyboard.press('Space');
  await waitForState(page, 'show');
  await pause(300);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', {
      configurable: true, get: () => (h ? 'hidden' : 'visible'),
    });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await pause(100);
  const stopped = await momentFrame(page);
  await pause(700);
  assert.equal(await momentFrame(page), stopped, 'no frame runs while hidden');
  await setHidden(false);
  await pause(50);
  const resumed = await momentFrame(page);
  // 50 ms and a refresh or two at 20000 frames a second, not the 0.7 s hidden.
  assert.ok(resumed - stopped < 0.25 * 20000, `resumed at ${resumed} from ${stopped}`);
  await pause(300);
  assert.ok((await momentFrame(page)) > resumed, 'the show goes on');
  await page.close();
});

test('the link to the moment shows that moment, as the renderer draws it', async () => {
  const page = await open('#seed=77');
  await waitForState(page, 'banner');
  await page.keyboard.press('KeyQ');
  await waitForState(page, 'show');
  await pause(400);
  await page.keyboard.press('KeyQ');
  await waitForState(page, 'ended');
  const href = await page.getAttribute('#moment', 'href');
  const match = /^#seed=77&frame=(\d+)$/.exec(href);
  assert.ok(match, href);
  const ended = await canvasRgb(page);
  await page.click('#moment');
  await waitForState(page, 'still');
  const still = await canvasRgb(page);
  assert.equal(firstDifference(ended, still, 640), null, 'the still is the picture that ended');
  const native = nativeStill({ seed: 77, frames: Number(match[1]) });
  assert.equal(firstDifference(native, still, 640), null, 'the renderer draws the same');
  await page.close();
});

test('stills equal the renderer\'s PNGs', async () => {
  const cases = [
    { seed: 1, frames: 0 },
    { seed: 1, frames: 100000 },
    { seed: 4242, frames: 2345678 },
    { seed: 7, frames: 60000, pattern: 4 },
    { seed: 65535, frames: 300000, pattern: 16 },
    // A pattern by its name, and with no frame where the renderer stops by default.
    { hash: '#seed=1&pattern=square-spiral', args: ['--seed', '1', '--pattern', 'square-spiral'] },
  ];
  const page = await open();
  await waitForState(page, 'banner');
  let first = true;
  for (const run of cases) {
    const hash = run.hash ?? `#seed=${run.seed}&frame=${run.frames}` +
      (run.pattern === undefined ? '' : `&pattern=${run.pattern}`);
    // The first by loading the page, the others by a new link in the same page.
    if (first) await page.goto(suite.base + hash);
    else await page.evaluate((h) => { location.hash = h; }, hash);
    first = false;
    await waitForState(page, 'still');
    const native = run.args ? nativePicture(run.args) : nativeStill(run);
    assert.equal(firstDifference(native, await canvasRgb(page), 640), null, hash);
    if (run.pattern === 4) await snap(page, 'still');
  }
  await page.close();
});

test('a bad link explains itself in one line', async () => {
  const cases = [
    ['#seed=abc', "seed: 'abc' is not a number from 0 to 65535."],
    ['#seed=65536', "seed: '65536' is not a number from 0 to 65535."],
    ['#seed=1&frame=-5', "frame: '-5' is not a number from 0 to 1728000000."],
    ['#seed=1&frame=1728000001', "frame: '1728000001' is not a number from 0 to 1728000000."],
    ['#seed=1&frame=10&pattern=squre-spiral', "pattern: 'squre-spiral' is neither a row from 0 " +
      "to 18 nor a pattern's name; did you mean square-spiral?"],
    ['#seed=1&frame=10&pattern=zzz', "pattern: 'zzz' is neither a row from 0 to 18 nor a " +
      "pattern's name."],
    ['#seed=1&frame=10&pattern=19', "pattern: '19' is not a number from 0 to 18."],
    ['#frame=10', 'The link needs a seed: #seed=S.'],
    ['#seed=1&speed=2', "The link names 'speed'; it takes seed, frame, pattern and gentle."],
    ['#seed=1&seed=2', 'The link gives seed twice.'],
    // Names that every object has are no names of the link; a long part is echoed cut short.
    ['#constructor=1', "The link names 'constructor'; it takes seed, frame, pattern and gentle."],
    ['#__proto__=1', "The link names '__proto__'; it takes seed, frame, pattern and gentle."],
    ['#toString', "The link names 'toString'; it takes seed, frame, pattern and gentle."],
    ['#seed=1&hasOwnProperty=2',
      "The link names 'hasOwnProperty'; it takes seed, frame, pattern and gentle."],
    [`#seed=${'9'.repeat(100000)}`, `seed: '${'9'.repeat(40)}…' is not a number from 0 to 65535.`],
    [`#seed=1&${'n'.repeat(100000)}=1`,
      `The link names '${'n'.repeat(40)}…'; it takes seed, frame, pattern and gentle.`],
    // A part is echoed as it was read, escapes and all.
    ['#seed=%31', "seed: '%31' is not a number from 0 to 65535."],
    ['#seed=%F0%9F%8C%88' + '%F0%9F%8C%88'.repeat(50),
      `seed: '${'%F0%9F%8C%88'.repeat(3)}%F0%…' is not a number from 0 to 65535.`],
  ];
  const page = await open();
  for (const [hash, message] of cases) {
    await page.goto(suite.base + hash);
    await waitForState(page, 'error');
    assert.equal(await page.textContent('#message'), message, hash);
    assert.ok(await page.isVisible('#message'), hash);
    assert.ok(await page.isHidden('#screen'), hash);
  }
  await page.goto(suite.base + '#seed=3');
  await waitForState(page, 'banner');
  assert.ok(await page.isHidden('#message'));
  await page.close();
});

// The fit rule in device pixels, written out plainly: a whole factor where it fills 85 % of the
// limiting side, else the limiting side filled keeping 4:3; centred.
function expectedBox(w, h) {
  const widthLimits = w * 480 <= h * 640;
  const k = Math.min(Math.floor(w / 640), Math.floor(h / 480));
  if (k >= 1 && (widthLimits ? 20 * k * 640 >= 17 * w : 20 * k * 480 >= 17 * h)) {
    return { x: Math.floor((w - 640 * k) / 2), y: Math.floor((h - 480 * k) / 2), w: 640 * k,
      h: 480 * k, whole: true };
  }
  const bw = widthLimits ? w : Math.round((h * 4) / 3);
  const bh = widthLimits ? Math.round((w * 3) / 4) : h;
  return { x: Math.floor((w - bw) / 2), y: Math.floor((h - bh) / 2), w: bw, h: bh, whole: false };
}

test('the picture fills each screen by the fit rule in device pixels, the bar inside', async () => {
  const { chromium } = await import('playwright-core');
  const { chromiumPath } = await import('./browser.mjs');
  const args = ['--disable-gpu', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  const cases = [
    { name: 'laptop', width: 1366, height: 768, ratio: 1 },
    { name: 'phone', width: 390, height: 844, ratio: 3, mobile: true },
    { name: 'retina', width: 1280, height: 800, ratio: 2 },
    { name: 'full-hd', width: 1920, height: 1080, ratio: 1 },
  ];
  const run = { seed: 4242, frames: 2345678 };
  try {
    for (const c of cases) {
      const screen = await browser.newContext({ viewport: { width: c.width, height: c.height },
        deviceScaleFactor: c.ratio, isMobile: c.mobile ?? false, hasTouch: c.mobile ?? false });
      const page = await screen.newPage();
      watched.push(watch(page));
      await page.addInitScript(() => { globalThis.octascopeTest = {}; });
      await page.goto(`${suite.base}#seed=${run.seed}&frame=${run.frames}`);
      await waitForState(page, 'still');
      await pause(100);
      await snap(page, `fit-${c.name}`);
      const seen = await page.evaluate(() => {
        const rect = (e) => { const r = e.getBoundingClientRect();
          return { x: r.x, y: r.y, w: r.width, h: r.height, bottom: r.bottom, right: r.right }; };
        const fitted = document.getElementById('fitted');
        const stage = document.getElementById('stage');
        return {
          ratio: window.devicePixelRatio, innerWidth, innerHeight,
          stage: { w: stage.clientWidth, h: stage.clientHeight, ...rect(stage) },
          screen: rect(document.getElementById('screen')),
          fitted: fitted && !fitted.hidden ?
            { ...rect(fitted), width: fitted.width, height: fitted.height } : null,
          bar: rect(document.getElementById('bar')),
          status: rect(document.getElementById('status')),
        };
      });
      assert.equal(seen.ratio, c.ratio, c.name);
      const want = expectedBox(Math.round(seen.stage.w * c.ratio), Math.round(seen.stage.h * c.ratio));
      const shown = want.whole ? seen.screen : seen.fitted;
      assert.ok(shown, `${c.name}: the picture scaled by area is shown`);
      assert.equal(want.whole, seen.fitted === null, `${c.name}: whole factor ${want.whole}`);
      const device = (v) => Math.round(v * c.ratio);
      assert.deepEqual([device(shown.x - seen.stage.x), device(shown.y - seen.stage.y),
        device(shown.w), device(shown.h)], [want.x, want.y, want.w, want.h], c.name);
      if (!want.whole) {
        assert.deepEqual([seen.fitted.width, seen.fitted.height], [want.w, want.h],
          `${c.name}: one canvas pixel a device pixel`);
        // Where an output pixel lies within one source pixel, it is that pixel's colour exactly.
        const still = Buffer.from(nativeStill(run)).toString('latin1');
        const wrong = await page.evaluate((text) => {
          const source = Uint8Array.from(text, (c) => c.charCodeAt(0));
          const fitted = document.getElementById('fitted');
          const out = fitted.getContext('2d').getImageData(0, 0, fitted.width, fitted.height).data;
          let bad = 0;
          for (let y = 0; y < fitted.height; y += 7) {
            const y0 = (y * 480) / fitted.height, y1 = ((y + 1) * 480) / fitted.height;
            if (Math.floor(y0) !== Math.ceil(y1) - 1) continue;
            for (let x = 0; x < fitted.width; x += 5) {
              const x0 = (x * 640) / fitted.width, x1 = ((x + 1) * 640) / fitted.width;
              if (Math.floor(x0) !== Math.ceil(x1) - 1) continue;
              const s = (Math.floor(y0) * 640 + Math.floor(x0)) * 3, o = (y * fitted.width + x) * 4;
              for (let k = 0; k < 3; ++k) bad += source[s + k] !== out[o + k];
            }
          }
          return bad;
        }, still);
        assert.equal(wrong, 0, `${c.name}: pixels inside one source pixel`);
        // The whole box as the native copy draws it, here by the SIMD kernel, which this browser
        // runs: the core's function table holds it, one more than a fresh core's.
        const { fitted: pixels, kernels } = await page.evaluate(async () => {
          const fitted = document.getElementById('fitted');
          const out = fitted.getContext('2d').getImageData(0, 0, fitted.width, fitted.height).data;
          const bytes = await (await fetch('octascope.wasm')).arrayBuffer();
          const { instance } = await WebAssembly.instantiate(bytes, {});
          const { core } = window.octascopeTest.view;
          let text = '';
          for (let i = 0; i < out.length; i += 1 << 15) {
            text += String.fromCharCode(...out.subarray(i, i + (1 << 15)));
          }
          return { fitted: text, kernels: core.__indirect_function_table.length -
            instance.exports.__indirect_function_table.length };
        });
        assert.equal(kernels, 1, `${c.name}: the copy on the SIMD kernel`);
        assert.ok(Buffer.from(pixels, 'latin1').equals(nativeScaled(run, want.w, want.h)),
          `${c.name}: the native copy's pixels`);
      } else {
        assert.equal(firstDifference(nativeStill(run), await canvasRgb(page), 640), null,
          `${c.name}: the still`);
      }
      // The status line and the bar are on the screen, below the picture.
      assert.ok(seen.bar.bottom <= seen.innerHeight + 0.5 && seen.bar.right <= seen.innerWidth + 0.5,
        `${c.name}: the bar is inside the screen`);
      assert.ok(seen.status.h > 0 && seen.bar.y >= shown.y + shown.h - 0.5, `${c.name}: the status line`);
      await screen.close();
    }
  } finally {
    await browser.close();
  }
});

test('no console error, no failed request, nothing asked of another site', () => {
  for (const seen of watched) {
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.failed, []);
    for (const url of seen.requests) {
      if (!url.startsWith('data:')) assert.ok(url.startsWith(suite.base), url);
    }
  }
  const asked = new Set(watched.flatMap((seen) => seen.requests.map((u) => new URL(u).pathname)));
  assert.ok(asked.has(`${subPath}octascope.wasm`), [...asked].join(' '));
  // And its copy by area in SIMD, which this browser runs.
  assert.ok(asked.has(`${subPath}octascope-simd.wasm`), [...asked].join(' '));
});

test('the site: the page and what it loads, its icons and manifest, in at most 400 KiB', () => {
  const files = fs.readdirSync(site).sort();
  assert.deepEqual(files, ['FONT-NOTICE.txt', 'core.js', 'favicon.svg', 'gl_view.js', 'index.html',
    'link.js', 'manifest.webmanifest', 'moment.js', 'octascope-192.png', 'octascope-512.png',
    'octascope-simd.wasm', 'octascope-worker.js', 'octascope.css', 'octascope.js', 'octascope.wasm', 'still.js', 'sw.js',
    'time.js', 'view.js']);
  const size = (names) => names.reduce((sum, f) => sum + fs.statSync(path.join(site, f)).size, 0);
  const bytes = size(files);
  assert.ok(bytes <= 400 * 1024, `${bytes} bytes`);
  const code = size(files.filter((f) => /\.(html|js|css|wasm)$/.test(f)));
  assert.ok(code <= 150 * 1024, `html, js, css and wasm: ${code} bytes`);

  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'Octascope');
  assert.ok(manifest.short_name);
  assert.equal(manifest.display, 'fullscreen');
  assert.equal(manifest.background_color, '#000000');
  assert.deepEqual(manifest.icons.map((i) => [i.src, i.sizes, i.type]),
    [['octascope-192.png', '192x192', 'image/png'], ['octascope-512.png', '512x512', 'image/png']]);
  for (const icon of manifest.icons) {
    const { width, height } = readPng(path.join(site, icon.src));
    assert.equal(`${width}x${height}`, icon.sizes, icon.src);
  }

  // The page carries the policy it is served with, but for what only a header can say.
  const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html);
  assert.ok(meta, 'the policy in a meta tag');
  assert.equal(meta[1], policy.replace(/; frame-ancestors 'none'$/, ''));
  assert.doesNotMatch(html, /data:|style=|<script>/, 'nothing inline');

  // The service worker keeps every file of the site, under a version of this build.
  const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  assert.match(worker, /const version = '[0-9a-f]{16}';/);
  for (const f of files.filter((name) => name !== 'sw.js')) assert.ok(worker.includes(`'${f}'`), f);
});
