// The web page's goals, measured: the site's size, the core's copy by area under node (plain and
// on the SIMD kernel), a still of frame 10^8 in the page beside the native renderer drawing the
// same frames, the page's own script and wasm time in each animation frame of the live show at a
// whole factor and scaled by area, a seek within the show's first hour once the page has been
// open 5 s, and the page's memory then.
//   node web_bench.mjs RENDERER SITE_DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launch, serve, subPath, waitForState } from '../tests/web/browser.mjs';

const [render, site] = process.argv.slice(2).map((p) => path.resolve(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'octascope-web-bench-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

const siteLimit = 400 * 1024;
const codeLimit = 150 * 1024; // the html, js, css and wasm
const seekFrames = [71234567, 13000001, 45678901, 2500000, 60000000]; // within the first hour
const seekOpenMs = 5000;
const seekLimitMs = 300;
const memoryLimit = 64 * 1024 * 1024;
const stillFrames = 100000000;
const rounds = 3;
const frameBudgetMs = 2; // the 99th percentile at a whole factor
const scaledMedianMs = 1.5; // and scaled by area
const scaledP99Ms = 3;
const copySizes = [[987, 740], [1024, 768], [320, 240]]; // boxes of the copy under node
const copyFrames = 300;
const showSeconds = 10;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const verdict = (ok) => (ok ? 'ok' : 'MISSED');
let missed = 0;
function report(line, ok) {
  console.log(`${line}: ${verdict(ok)}`);
  if (!ok) ++missed;
}

// The site's size before compression.
let bytes = 0;
let code = 0;
for (const name of fs.readdirSync(site)) {
  const size = fs.statSync(path.join(site, name)).size;
  bytes += size;
  if (/\.(html|js|css|wasm)$/.test(name)) code += size;
  console.log(`  ${name}: ${size} bytes`);
}
report(`site: ${bytes} bytes (${(bytes / 1024).toFixed(1)} KiB, at most 400 KiB)`, bytes <= siteLimit);
report(`its html, js, css and wasm: ${code} bytes (${(code / 1024).toFixed(1)} KiB, at most ` +
  '150 KiB)', code <= codeLimit);

// The core's copy by area under node, one show presented at each of copyFrames moments a little
// apart, in the plain copy and on the kernel (as web/core.js puts it in the core's table).
const coreBytes = fs.readFileSync(path.join(site, 'octascope.wasm'));
const kernelFile = path.join(site, 'octascope-simd.wasm');
const kernelBytes = fs.existsSync(kernelFile) ? fs.readFileSync(kernelFile) : null; // an older site
for (const [w, h] of copySizes) {
  const times = {};
  for (const simd of kernelBytes ? [false, true] : [false]) {
    const { instance } = await WebAssembly.instantiate(coreBytes, {});
    const core = instance.exports;
    core._initialize();
    const page = core.web_create();
    if (simd) {
      const kernel = await WebAssembly.instantiate(kernelBytes, { env: { memory: core.memory } });
      const table = core.__indirect_function_table;
      const index = table.grow(1);
      table.set(index, kernel.instance.exports.scale);
      core.web_set_kernel(page, index);
    }
    core.web_begin_run(page, 1, -1);
    core.web_run(page, 100000);
    core.web_fit(page, w, h);
    const costs = [];
    for (let i = 0; i < copyFrames; ++i) {
      core.web_run(page, 333);
      const begin = performance.now();
      core.web_fitted(page, i / 60);
      costs.push(performance.now() - begin);
    }
    times[simd ? 'simd' : 'plain'] = costs;
  }
  const figures = (costs) => `median ${median(costs).toFixed(3)} ms, 99th percentile ` +
    `${quantile(costs, 0.99).toFixed(3)} ms`;
  console.log(`  the copy by area under node to ${w}x${h}: plain ${figures(times.plain)}; SIMD ` +
    `${times.simd ? figures(times.simd) : 'none in this site'}`);
}

// Served cross-origin isolated, so that the page may measure its own memory.
const { server, origin } = await serve(site, {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
});
const base = origin + subPath;
const context = await launch(path.join(work, 'profile'),
  { args: ['--enable-blink-features=ForceEagerMeasureMemory'] });
// The moment the canvas's state changes, on the page's own clock (from its navigation start), and
// the time the page's animation callbacks take. benchStill settles when a still is shown, so that
// the bench waits for it without polling the page while it draws.
await context.addInitScript(() => {
  window.benchStates = [];
  let stillShown;
  window.benchStill = new Promise((resolve) => { stillShown = resolve; });
  new MutationObserver(() => {
    const state = document.getElementById('screen')?.dataset.state;
    if (state) window.benchStates.push([state, performance.now()]);
    if (state === 'still') stillShown();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
  window.benchFrames = [];
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    const begin = performance.now();
    callback(time);
    window.benchFrames.push(performance.now() - begin);
  });
});

// A still of frame 10^8, in the page and natively, one after the other, a few times.
const pageTimes = [];
const nativeTimes = [];
for (let round = 0; round < rounds; ++round) {
  const begin = process.hrtime.bigint();
  const native = spawnSync(render, ['--seed', '1', '--frames', String(stillFrames), '--png',
    path.join(work, 'still.png')], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (native.status !== 0) throw new Error(`${render} failed`);
  nativeTimes.push(Number(process.hrtime.bigint() - begin) / 1e6);

  const page = await context.newPage();
  await page.goto(`${base}#seed=1&frame=${stillFrames}`);
  const states = await page.evaluate((ms) => Promise.race([
    window.benchStill.then(() => window.benchStates),
    new Promise((resolve, reject) => setTimeout(() => reject(new Error('no still')), ms)),
  ]), 120000);
  pageTimes.push(states.find(([s]) => s === 'still')[1]);
  await page.close();
}
const pageMs = median(pageTimes);
const nativeMs = median(nativeTimes);
console.log(`  native renderer: ${nativeTimes.map((t) => t.toFixed(0)).join(', ')} ms`);
console.log(`  page, from navigation to the still: ${pageTimes.map((t) => t.toFixed(0)).join(', ')} ms`);
report(`still of frame 10^8: page ${pageMs.toFixed(0)} ms, native ${nativeMs.toFixed(0)} ms, ` +
  `${(pageMs / nativeMs).toFixed(2)} times (at most 1.5)`, pageMs <= 1.5 * nativeMs);

// The live show: the page's own work in each animation frame, present, keys and frames due, in a
// window where the picture is a whole factor and in one where it is scaled by area; the second
// again with the page's switch that forces the GPU's scaling whatever the renderer, which says
// what a software renderer would cost (the page itself leaves one to the CPU's scaler).
const windows = [
  { name: 'a whole factor', width: 1920, height: 1080 },
  { name: 'scaled', width: 1366, height: 768, scaled: true },
  { name: 'scaled, the GPU path forced', width: 1366, height: 768, forceGpu: true, info: true },
];
for (const size of windows) {
  const page = await context.newPage();
  if (size.forceGpu) {
    await page.addInitScript(() => { globalThis.octascopeTest = { forceGpu: true }; });
  }
  await page.setViewportSize({ width: size.width, height: size.height });
  await page.goto(base);
  await waitForState(page, 'banner');
  await page.keyboard.press('Space');
  await waitForState(page, 'show');
  await page.evaluate(() => { globalThis.benchFrames = []; });
  await new Promise((resolve) => setTimeout(resolve, showSeconds * 1000));
  const { costs, shown } = await page.evaluate(() => {
    const canvas = ['gpu', 'fitted', 'screen'].find((id) => document.getElementById(id)?.hidden
      === false);
    const { width, height } = document.getElementById(canvas);
    const gl = canvas === 'gpu' ? document.getElementById('gpu').getContext('webgl2') : null;
    const info = gl?.getExtension('WEBGL_debug_renderer_info');
    const gpu = info ? `, ${gl.getParameter(info.UNMASKED_RENDERER_WEBGL)}` : '';
    return { costs: globalThis.benchFrames, shown: `canvas#${canvas} ${width}x${height}${gpu}` };
  });
  await page.close();
  const mean = costs.reduce((a, b) => a + b, 0) / costs.length;
  const p99 = quantile(costs, 0.99);
  console.log(`  ${size.width}x${size.height} window, ${shown}: ${costs.length} animation ` +
    `frames in ${showSeconds} s; mean ${mean.toFixed(3)} ms, median ` +
    `${median(costs).toFixed(3)}, 99th percentile ${p99.toFixed(3)}, max ` +
    `${Math.max(...costs).toFixed(3)} ms`);
  const line = `script and wasm per animation frame, ${size.name}: median ` +
    `${median(costs).toFixed(3)} ms, 99th percentile ${p99.toFixed(3)} ms`;
  if (size.info) {
    console.log(`${line} (for information)`);
  } else if (size.scaled) {
    report(`${line} (at most ${scaledMedianMs} and ${scaledP99Ms} ms)`,
      median(costs) <= scaledMedianMs && p99 <= scaledP99Ms);
  } else {
    report(`${line} (under ${frameBudgetMs} ms)`, p99 < frameBudgetMs);
  }
}

// Seeks on the timeline of a still, the page open 5 s, each to a frame of the first hour: the time
// from setting the timeline to that frame's picture on the canvas. Then the page's memory, its
// workers' included.
const seeking = await context.newPage();
await seeking.goto(`${base}#seed=1&frame=1000`);
await waitForState(seeking, 'still');
await new Promise((resolve) => setTimeout(resolve, seekOpenMs));
const seekTimes = [];
for (const frame of seekFrames) {
  seekTimes.push(await seeking.evaluate((f) => new Promise((resolve) => {
    const begin = performance.now();
    const timeline = document.getElementById('timeline');
    timeline.value = String(f);
    timeline.dispatchEvent(new Event('input'));
    const wait = () => {
      if (location.hash.endsWith(`frame=${f}`)) resolve(performance.now() - begin);
      else requestAnimationFrame(wait);
    };
    wait();
  }), frame));
}
console.log(`  seeks to ${seekFrames.join(', ')}: ` +
  `${seekTimes.map((t) => t.toFixed(0)).join(', ')} ms`);
report(`seek within the first hour, 5 s after opening: median ${median(seekTimes).toFixed(0)} ms ` +
  `(at most ${seekLimitMs} ms)`, median(seekTimes) <= seekLimitMs);
const memory = await seeking.evaluate(async () => {
  if (!window.crossOriginIsolated || !performance.measureUserAgentSpecificMemory) return null;
  return (await performance.measureUserAgentSpecificMemory()).bytes;
});
// The browser's measure leaves out the wasm memories: the page's instance holds one show, the
// worker's two; their sizes are the same here.
const wasmMemory = async (shows) => {
  const { instance } = await WebAssembly.instantiate(
    fs.readFileSync(path.join(site, 'octascope.wasm')), {});
  instance.exports._initialize();
  for (let i = 0; i < shows; ++i) instance.exports.web_create();
  return instance.exports.memory.buffer.byteLength;
};
if (memory === null) {
  report('page memory: not measurable here (needs cross-origin isolation)', false);
} else {
  const wasm = (await wasmMemory(1)) + (await wasmMemory(2));
  const total = memory + wasm;
  const mb = (bytes) => (bytes / 1048576).toFixed(1);
  report(`page memory with its worker's snapshots: ${mb(total)} MB (${mb(memory)} MB measured ` +
    `by the browser and ${mb(wasm)} MB of wasm memory; under 64 MB)`, total < memoryLimit);
}
await seeking.close();

await context.close();
server.close();
process.exitCode = missed > 0 ? 1 : 0;
