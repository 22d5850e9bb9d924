// The page's picture scaled on the GPU (web/gl_view.js), forced onto chromium's software renderer
// by the page's test-only switch: the same picture as the core's scaler by area on the screen in
// the page's own box, and in a laptop's, a phone's and the preview's box and at a whole factor,
// for moments of several patterns (exactly the same: the shader does the scaler's integer
// arithmetic, so even the one level that a rounding slip costs here and there shows), the still
// itself shown first by the core's scaler, before any WebGL context is made; a lost
// context falls back to the core's scaler with no frame left blank; the gentle presentation, a
// blend of moments, is left to the core; and without the switch a software renderer is not used
// at all.
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';

import { launch, pause, serve, subPath, waitForState, watch } from './browser.mjs';
import { bytesAt, firstDifference, loadCore, readPng, site, workFolder } from './common.mjs';

const work = workFolder();
const stills = ['#seed=4242&frame=2345678', '#seed=7&frame=60000&pattern=4',
  '#seed=65535&frame=300000&pattern=16'];

let server;
let base;
let browsers = 0;
const seen = [];
test.before(async () => {
  let origin;
  ({ server, origin } = await serve(path.resolve(site)));
  base = origin + subPath;
});
test.after(() => server?.close());

// A browser at a laptop's screen; `forced` sets the page's switch before it loads. Once the
// still is shown and the GPU tried; `atStill` says which canvas showed the still when it was
// shown, and whether the GPU had been tried by then.
async function open(hash, forced = true) {
  const context = await launch(path.join(work, `profile-${++browsers}`),
    { viewport: { width: 1366, height: 768 } });
  if (forced) await context.addInitScript(() => { window.octascopeTest = { forceGpu: true }; });
  await context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.getElementById('screen')?.dataset.state !== 'still') return;
      observer.disconnect();
      const { gpu } = window.octascopeTest.view;
      window.atStill = { tried: gpu.tried, gpu: !gpu.canvas.hidden,
        fitted: !document.getElementById('fitted').hidden };
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
  });
  const page = await context.newPage();
  seen.push(watch(page));
  await page.goto(base + hash);
  await waitForState(page, 'still');
  await page.waitForFunction(() => window.octascopeTest.view.gpu.tried, null, { polling: 10 });
  return { context, page, atStill: await page.evaluate(() => window.atStill) };
}

// Which canvas shows the scaled picture, and the GPU's canvas's place and size.
const shown = (page) => page.evaluate(() => {
  const gpu = document.getElementById('gpu');
  const { x, y } = gpu.getBoundingClientRect();
  return { gpu: !gpu.hidden, fitted: !document.getElementById('fitted').hidden, x, y,
    width: gpu.width, height: gpu.height };
});

// The core's picture of a still's link scaled to w x h, as RGB.
async function coreScaled(hash, w, h) {
  const number = (name, none) => Number(new RegExp(`${name}=(\\d+)`).exec(hash)?.[1] ?? none);
  const [seed, frame] = [number('seed'), number('frame')];
  const { core, page } = await loadCore();
  core.web_begin_run(page, seed, number('pattern', -1));
  core.web_run(page, frame);
  core.web_fit(page, w, h);
  const rgba = bytesAt(core, core.web_fitted(page, 0), w * h * 4);
  return rgba.filter((_, i) => i % 4 !== 3);
}

// The GPU's picture beside the core's in the box that fits each size: the largest difference of a
// component, how many differ, and the first that does.
function compare(page, boxes) {
  return page.evaluate((sizes) => {
    const gpu = window.octascopeTest.gpu;
    const { core, page: show, gl, canvas } = gpu;
    return sizes.map((size) => {
      const at = core.web_fit(show, size[0], size[1]);
      const [, , w, h, factor] = new Int32Array(core.memory.buffer, at, 5);
      canvas.width = w;
      canvas.height = h;
      gpu.draw();
      const drawn = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, drawn);
      // The whole factor's picture is the 640x480 one in blocks.
      const now = performance.now() / 1000;
      const source = factor === 0 ? null : new Uint8Array(core.memory.buffer,
        core.web_present(show, now), 640 * 480 * 4);
      const scaled = factor === 0 ? new Uint8Array(core.memory.buffer,
        core.web_fitted(show, now), w * h * 4) : null;
      let most = 0;
      let count = 0;
      let first = null;
      for (let y = 0; y < h; ++y) {
        const row = (h - 1 - y) * w * 4; // GL's rows go up
        for (let x = 0; x < w; ++x) {
          const at = factor === 0 ? (y * w + x) * 4
            : (Math.floor(y / factor) * 640 + Math.floor(x / factor)) * 4;
          for (let k = 0; k < 3; ++k) {
            const want = (scaled ?? source)[at + k];
            const got = drawn[row + x * 4 + k];
            if (got === want) continue;
            ++count;
            most = Math.max(most, Math.abs(got - want));
            first ??= `(${x}, ${y}) component ${k}: ${got}, the core's ${want}`;
          }
        }
      }
      return { box: `${w}x${h}`, factor, most, count, first };
    });
  }, boxes);
}

test('on the GPU, the picture of the core\'s scaler at any box and at 2x', async () => {
  const { context, page, atStill } = await open(stills[0]);
  try {
    // A still waits for no WebGL context: the core scales it, and the GPU takes over after.
    assert.deepEqual(atStill, { tried: false, gpu: false, fitted: true });
    const own = await shown(page);
    assert.deepEqual([own.gpu, own.fitted], [true, false], 'the GPU draws the scaled picture');
    // On the screen, one device pixel a canvas pixel, as the core draws it.
    const file = path.join(work, 'screen.png');
    await page.screenshot({ path: file,
      clip: { x: own.x, y: own.y, width: own.width, height: own.height } });
    const screen = readPng(file);
    assert.deepEqual([screen.width, screen.height], [own.width, own.height]);
    assert.equal(firstDifference(await coreScaled(stills[0], own.width, own.height), screen.rgb,
      own.width), null, `on the screen at ${own.width}x${own.height}`);
    // A 1366x768 screen's box, a phone's, the preview's, and 2x.
    const boxes = [[1366, 768], [1170, 878], [200, 150], [1280, 960]];
    for (const hash of stills) {
      await page.evaluate((h) => { location.hash = h; }, hash);
      await waitForState(page, 'still');
      const results = await compare(page, boxes);
      assert.deepEqual(results.map((r) => r.box), ['1024x768', '1170x878', '200x150',
        '1280x960'], hash);
      for (const r of results) {
        assert.equal(r.most, 0, `${hash} at ${r.box}: ${r.count} differ, ${r.first}`);
      }
    }
  } finally {
    await context.close();
  }
});

// After each animation frame that the page draws, for `frames` frames: which canvas shows the
// scaled picture, whether the GPU's context is lost and whether the CPU's canvas is blank (it is
// not drawn while the GPU draws); the context is lost between the first two.
function loseWhilePlaying(page, frames) {
  return page.evaluate((count) => new Promise((resolve) => {
    const gpu = document.getElementById('gpu');
    const fitted = document.getElementById('fitted');
    const gl = gpu.getContext('webgl2');
    const records = [];
    const lose = () => gl.getExtension('WEBGL_lose_context').loseContext();
    const record = () => {
      const { width, height } = fitted;
      const pixels = fitted.getContext('2d').getImageData(0, 0, width, height).data;
      records.push({ gpu: !gpu.hidden, lost: gl.isContextLost(), fitted: !fitted.hidden,
        blank: pixels.every((v, i) => i % 4 === 3 || v === 0) });
      if (records.length === 1) setTimeout(lose);
      if (records.length < count) requestAnimationFrame(record);
      else resolve(records);
    };
    // Started from a task, this runs after the page's own callback in each frame.
    setTimeout(() => requestAnimationFrame(record));
  }), frames);
}

test('a lost context: the core\'s scaler takes over at once, no frame blank', async () => {
  // A still: the picture is drawn again as the context goes.
  let { context, page } = await open(stills[0]);
  try {
    const after = await page.evaluate(() => new Promise((resolve) => {
      const gpu = document.getElementById('gpu');
      const fitted = document.getElementById('fitted');
      gpu.addEventListener('webglcontextlost', () => {
        const { width, height } = fitted;
        const pixels = fitted.getContext('2d').getImageData(0, 0, width, height).data;
        const { core, page: show } = window.octascopeTest.gpu;
        const scaled = new Uint8Array(core.memory.buffer,
          core.web_fitted(show, performance.now() / 1000), width * height * 4);
        resolve({ gpu: !gpu.hidden, fitted: !fitted.hidden,
          same: pixels.every((v, i) => v === scaled[i]),
          blank: pixels.every((v, i) => i % 4 === 3 || v === 0) });
      });
      gpu.getContext('webgl2').getExtension('WEBGL_lose_context').loseContext();
    }));
    assert.deepEqual(after, { gpu: false, fitted: true, same: true, blank: false });
    await context.close();

    // Playing on: every frame drawn shows a picture.
    ({ context, page } = await open(stills[0]));
    await page.click('#play');
    await waitForState(page, 'play');
    await pause(200);
    const records = await loseWhilePlaying(page, 12);
    assert.deepEqual(records[0], { gpu: true, lost: false, fitted: false, blank: true },
      'the GPU draws until the loss');
    for (const [i, r] of records.slice(1).entries()) {
      assert.deepEqual(r, { gpu: false, lost: true, fitted: true, blank: false }, `frame ${i + 1}`);
    }
  } finally {
    await context.close();
  }
});

test('the gentle presentation: the core\'s scaler draws it, the GPU the plain one', async () => {
  const { context, page } = await open(`${stills[0]}&gentle=1`);
  try {
    const gentle = await shown(page);
    assert.deepEqual([gentle.gpu, gentle.fitted], [false, true], 'gentle');
    await page.click('#gentle');
    const plain = await shown(page);
    assert.deepEqual([plain.gpu, plain.fitted], [true, false], 'not gentle');
  } finally {
    await context.close();
  }
});

test('without the switch, a software renderer is left to the core\'s scaler', async () => {
  const { context, page } = await open(stills[0], false);
  try {
    const renderer = await page.evaluate(() => {
      const gl = document.createElement('canvas').getContext('webgl2');
      const info = gl?.getExtension('WEBGL_debug_renderer_info');
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : null;
    });
    assert.match(String(renderer), /SwiftShader/, 'chromium renders in software here');
    const { gpu, fitted } = await shown(page);
    assert.deepEqual({ gpu, fitted }, { gpu: false, fitted: true });
  } finally {
    await context.close();
  }
});

test('no console error and no failed request', () => {
  for (const s of seen) {
    assert.deepEqual(s.errors, []);
    assert.deepEqual(s.failed, []);
  }
});
