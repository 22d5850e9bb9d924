// The site's wasm core under node against the native renderer: the same trace, screen and colour
// registers for several seeds and for every pattern row forced, and long runs of the Lissajous
// row, the one that takes the sine of a double; and that sine, truncated, the same in both builds
// for every phase. The comparisons run in the test build of the module, which adds the trace and
// the raw state to the site's exports; the site's module is checked to draw the same pictures.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { execFileSync } from 'node:child_process';

import { fileURLToPath, pathToFileURL } from 'node:url';

import { addKernel, bytesAt, loadCore, renderArgs, runRender, site as siteDir, testWasm,
  workFolder } from './common.mjs';

if (!testWasm) throw new Error('set OCTASCOPE_TEST_WASM');
const { module: testModule, core, page } = await loadCore(testWasm);
const site = await loadCore();
const tracer = core.web_trace_create();
const work = workFolder();

function wasmRun({ seed, frames, pattern }, trace) {
  core.web_begin_run(page, seed, pattern ?? -1);
  const parts = [];
  let done = 0;
  if (trace) {
    while (done < frames) {
      done = core.web_trace(page, tracer, frames - done);
      const text = bytesAt(core, core.web_trace_text(tracer), core.web_trace_length(tracer));
      parts.push(Buffer.from(text).toString('latin1'));
    }
    parts.push(`rng ${core.web_random_state(page)}\n`);
  } else {
    done = core.web_run(page, frames);
  }
  assert.equal(done, frames);
  return {
    trace: parts.join(''),
    screen: Buffer.from(bytesAt(core, core.web_screen(page), 640 * 480)),
    dac: Buffer.from(bytesAt(core, core.web_dac(page), 768)),
  };
}

function nativeRun(run, trace) {
  const screen = path.join(work, 'screen');
  const dac = path.join(work, 'dac');
  const args = [...renderArgs(run), '--screen', screen, '--dac', dac];
  if (trace) args.push('--trace');
  const out = runRender(args);
  // The wasm core's trace has no header line: the renderer's is left out of the comparison.
  return { trace: trace ? out.replace(/^#.*\n/, '') : '', screen: fs.readFileSync(screen), dac: fs.readFileSync(dac) };
}

function runProbe() {
  return execFileSync(process.env.OCTASCOPE_SINE_PROBE, { encoding: 'latin1', maxBuffer: 1 << 24 });
}

function firstLineApart(expected, actual) {
  const a = expected.split('\n');
  const b = actual.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) return `line ${i + 1}: '${b[i]}', native '${a[i]}'`;
  }
  return null;
}

function assertSameRun(run, trace) {
  const native = nativeRun(run, trace);
  const wasm = wasmRun(run, trace);
  const label = JSON.stringify(run);
  if (trace) assert.equal(firstLineApart(native.trace, wasm.trace), null, `trace of ${label}`);
  assert.ok(native.screen.equals(wasm.screen), `screen of ${label}`);
  assert.ok(native.dac.equals(wasm.dac), `DAC of ${label}`);
}

test('the site\'s module: no imports, a reactor start, the page\'s exports and no test\'s', () => {
  assert.deepEqual(WebAssembly.Module.imports(site.module), []);
  const names = WebAssembly.Module.exports(site.module).map((e) => e.name);
  for (const name of ['memory', '__indirect_function_table', '_initialize', 'web_create',
    'web_set_kernel', 'web_banner', 'web_key',
    'web_refresh', 'web_frames', 'web_resume', 'web_begin_run', 'web_run', 'web_present',
    'web_fit', 'web_fitted', 'web_set_gentle', 'web_gentle_settle_seconds', 'web_seed_limit',
    'web_timeline_frames', 'web_indices', 'web_linear_colours', 'web_linear_to_srgb']) {
    assert.ok(names.includes(name), name);
  }
  const testOnly = WebAssembly.Module.exports(testModule).map((e) => e.name)
    .filter((name) => !names.includes(name));
  assert.deepEqual(testOnly.sort(), ['web_dac', 'web_flash_add', 'web_flash_create',
    'web_flash_frame', 'web_flash_pass', 'web_flash_worst', 'web_random_state',
    'web_scaled_on_kernel', 'web_screen', 'web_show_bytes', 'web_trace', 'web_trace_create',
    'web_trace_length', 'web_trace_text']);
});

test('the limits the page asks of the core: a 16-bit seed, an hour of timeline', () => {
  assert.equal(site.core.web_seed_limit(), 65535);
  assert.equal(site.core.web_timeline_frames(), 3600 * site.core.web_show_speed());
});

test('the site\'s module draws what the test build draws', () => {
  for (const run of [{ seed: 5, frames: 0 }, { seed: 4242, frames: 1234567 },
    { seed: 9, frames: 400000, pattern: 18 }]) {
    const pictures = [core, site.core].map((c) => {
      const p = c === core ? page : site.page;
      c.web_begin_run(p, run.seed, run.pattern ?? -1);
      c.web_run(p, run.frames);
      return Buffer.from(bytesAt(c, c.web_present(p, 0), 640 * 480 * 4));
    });
    assert.ok(pictures[0].equals(pictures[1]), JSON.stringify(run));
  }
});

test('the sine, truncated as the Lissajous row takes it, as native for every 16-bit phase', async () => {
  const native = runProbe().trim().split('\n').map(Number);
  const bytes = fs.readFileSync(process.env.OCTASCOPE_SINE_PROBE_WASM);
  const { instance } = await WebAssembly.instantiate(bytes, {});
  instance.exports._initialize();
  assert.equal(native.length, 65536);
  for (let phase = -32768; phase < 32768; ++phase) {
    const wasm = instance.exports.truncated_sine(phase);
    if (wasm !== native[phase + 32768]) assert.equal(wasm, native[phase + 32768], `phase ${phase}`);
  }
});

test('trace, screen and DAC as native, seed by seed', () => {
  for (const seed of [0, 1, 2, 4242, 65535]) assertSameRun({ seed, frames: 40000 }, true);
  assertSameRun({ seed: 9, frames: 0 }, true);
});

test('trace, screen and DAC as native for every pattern row', () => {
  for (let pattern = 0; pattern < 19; ++pattern) {
    assertSameRun({ seed: 100 + pattern, frames: 25000, pattern }, true);
  }
});

test('long runs: screen and DAC as native', () => {
  assertSameRun({ seed: 31, frames: 3000000 }, false);
  // The Lissajous row samples a sine every 16 frames; these runs sample some hundred thousand
  // phases with many steps.
  for (const seed of [1, 2, 3, 500]) assertSameRun({ seed, frames: 1500000, pattern: 4 }, false);
});

test('the live show: the banner, its key, a second at the show\'s speed, the ending key', () => {
  core.web_banner(page);
  assert.equal(core.web_refresh(page, 5, 0), 1);
  core.web_key(page);
  assert.equal(core.web_refresh(page, 5, 77), 2);
  // Animation frames 1/64 s apart for one second: the show's 20000 frames.
  for (let i = 1; i <= 64; ++i) assert.equal(core.web_refresh(page, 5 + i / 64, 0), 2);
  assert.equal(core.web_frames(page), 20000);
  const native = nativeRun({ seed: 77, frames: 20000 }, false);
  assert.ok(native.screen.equals(Buffer.from(bytesAt(core, core.web_screen(page), 640 * 480))));
  assert.ok(native.dac.equals(Buffer.from(bytesAt(core, core.web_dac(page), 768))));
  core.web_key(page);
  assert.equal(core.web_refresh(page, 6.5, 0), 3);
  assert.equal(core.web_frames(page), 20000);
});

test('the picture is the screen through the DAC, 8 bits from 6', () => {
  core.web_begin_run(page, 12, -1);
  core.web_run(page, 200000);
  const screen = bytesAt(core, core.web_screen(page), 640 * 480);
  const dac = bytesAt(core, core.web_dac(page), 768);
  const rgba = bytesAt(core, core.web_present(page, 0), 640 * 480 * 4);
  const widen = (v) => (v << 2) | (v >> 4);
  for (let i = 0; i < screen.length; ++i) {
    const c = screen[i] * 3;
    const expected = [widen(dac[c]), widen(dac[c + 1]), widen(dac[c + 2]), 255];
    const actual = Array.from(rgba.subarray(i * 4, i * 4 + 4));
    if (actual.some((v, k) => v !== expected[k])) assert.deepEqual(actual, expected, `pixel ${i}`);
  }
});

// What the page's GPU scales: every pixel inside one source pixel comes out as that pixel's colour
// on the canvas, so each colour in linear light must encode back to it.
test('the picture for the GPU: the indices, and colours in linear light that encode back', () => {
  const { core: c, page: p } = site;
  c.web_begin_run(p, 4242, -1);
  c.web_run(p, 2345678);
  const indices = bytesAt(c, c.web_indices(p), 640 * 480);
  const colours = new Uint16Array(c.memory.buffer, c.web_linear_colours(p), 256 * 4);
  const encode = bytesAt(c, c.web_linear_to_srgb(p), 4096);
  const rgba = bytesAt(c, c.web_present(p, 0), 640 * 480 * 4);
  assert.ok(new Set(indices).size > 200, 'a picture of many colours');
  for (let i = 0; i < indices.length; ++i) {
    const colour = colours.subarray(indices[i] * 4, indices[i] * 4 + 4);
    const actual = [...Array.from(colour.subarray(0, 3), (v) => encode[v]), colour[3]];
    const expected = [...rgba.subarray(i * 4, i * 4 + 3), 0];
    if (actual.some((v, k) => v !== expected[k])) assert.deepEqual(actual, expected, `pixel ${i}`);
  }
  // The encode is the scaler's: monotonic, from black to white.
  assert.equal(encode[0], 0);
  assert.equal(encode[4095], 255);
  assert.ok(encode.every((v, i) => i === 0 || v >= encode[i - 1]));
});

test('the picture fits as every host fits it, with its whole factor or 0', () => {
  // The fit first: making room for a resampled picture can grow the module's memory.
  const fit = (w, h) => {
    const at = core.web_fit(page, w, h);
    return Array.from(new Int32Array(core.memory.buffer, at, 5));
  };
  assert.deepEqual(fit(1920, 1080), [320, 60, 1280, 960, 2]);
  assert.deepEqual(fit(640, 480), [0, 0, 640, 480, 1]);
  assert.deepEqual(fit(320, 480), [0, 120, 320, 240, 0]);
  assert.deepEqual(fit(1366, 768), [171, 0, 1024, 768, 0]);
  // Scaled by area only where no whole factor fits; the page enlarges the picture at one.
  core.web_begin_run(page, 12, -1);
  core.web_run(page, 200000);
  fit(1366, 768);
  const fitted = core.web_fitted(page, 0);
  assert.notEqual(fitted, 0, 'scaled by area');
  // The box's first row samples the picture's first row: a pixel inside one source pixel is its
  // colour (the picture is 640 wide in a box 1024 wide, so output pixel 8 lies in source pixel 5).
  const source = bytesAt(core, core.web_present(page, 0), 640 * 4);
  const out = bytesAt(core, core.web_fitted(page, 0), 1024 * 4);
  assert.deepEqual(Array.from(out.subarray(8 * 4, 8 * 4 + 4)), Array.from(source.subarray(5 * 4,
    5 * 4 + 4)));
  fit(1920, 1080);
  assert.equal(core.web_fitted(page, 0), 0, 'a whole factor');
});

test('gentle: a still settles in its time presented at 60 Hz; off, the plain picture', () => {
  const picture = (now) => Buffer.from(bytesAt(core, core.web_present(page, now), 640 * 480 * 4));
  const settle = core.web_gentle_settle_seconds();
  assert.ok(settle > 0 && settle <= 2, `${settle} s`);
  core.web_begin_run(page, 4242, -1);
  core.web_run(page, 1234567);
  const plain = picture(0);
  core.web_set_gentle(page, 1);
  const first = picture(100); // the screen as it is, where the presentation starts
  core.web_run(page, 40000); // the show changes, then stands still, presented at 60 Hz
  const presents = Array.from({ length: 60 * settle }, (_, i) => picture(100 + (i + 1) / 60));
  const settled = presents.at(-1);
  assert.ok(!presents[Math.floor(presents.length / 2)].equals(settled), 'fading to the new moment');
  for (let i = 1; i <= 60; ++i) {
    assert.ok(settled.equals(picture(100 + settle + i / 60)), 'settled in its time and stays');
  }
  assert.ok(!settled.equals(first), 'the new moment');
  core.web_set_gentle(page, 0);
  const now = picture(200);
  core.web_begin_run(page, 4242, -1);
  core.web_run(page, 1234567 + 40000);
  assert.ok(now.equals(picture(0)), 'off: the plain picture');
  assert.ok(!plain.equals(now));
});

test('a snapshot taken in one instance runs on in another as the run it was taken from', async () => {
  const other = await loadCore(testWasm);
  const size = core.web_state_size();
  const state = (c, p, bytes = size) => new Uint8Array(c.memory.buffer, c.web_state(p), bytes);
  // The whole show: a snapshot that left out any of it would differ here.
  const whole = (c, p) => Buffer.from(state(c, p, c.web_show_bytes()));
  // The last fields of the show belong to the staircase, which a forced row 18 runs.
  for (const run of [{ seed: 4242, frames: 1234567 }, { seed: 8, frames: 700001, pattern: 13 },
    { seed: 6, frames: 300007, pattern: 18 }]) {
    const label = JSON.stringify(run);
    core.web_begin_run(page, run.seed, run.pattern ?? -1);
    core.web_run(page, run.frames);
    other.core.web_begin_run(other.page, 1, run.pattern ?? -1); // some other show, overwritten
    other.core.web_run(other.page, 999);
    state(other.core, other.page).set(state(core, page));
    other.core.web_restore(other.page, run.frames, run.pattern ?? -1);
    assert.ok(whole(other.core, other.page).equals(whole(core, page)), `state of ${label}`);
    const more = 654321;
    assert.equal(other.core.web_run(other.page, more), run.frames + more, label);
    const native = nativeRun({ ...run, frames: run.frames + more }, false);
    assert.ok(native.screen.equals(Buffer.from(bytesAt(other.core,
      other.core.web_screen(other.page), 640 * 480))), `screen of ${label}`);
    assert.ok(native.dac.equals(Buffer.from(bytesAt(other.core, other.core.web_dac(other.page),
      768))), `DAC of ${label}`);
    core.web_run(page, more);
    assert.ok(whole(other.core, other.page).equals(whole(core, page)), `state of ${label} later`);
  }
});

test('the row running is the last pick\'s, named as in the pattern table', () => {
  const names = Array.from({ length: core.web_pattern_rows() }, (_, row) => Buffer.from(bytesAt(
    core, core.web_pattern_name(row), core.web_pattern_name_length(row))).toString('latin1'));
  assert.equal(names.length, 19);
  assert.equal(names[0], 'parabola-field');
  assert.equal(names[18], 'staircase');
  assert.ok(names.every((name) => /^[a-z]+(-[a-z]+)*$/.test(name)), names.join(' '));
  assert.equal(core.web_pattern_name_length(19), 0);
  assert.equal(core.web_pattern_name_length(-1), 0);

  core.web_begin_run(page, 4, -1);
  assert.equal(core.web_row(page), -1, 'before the first pick');
  const trace = nativeRun({ seed: 4, frames: 300000 }, true).trace.split('\n');
  const picks = trace.filter((line) => line.startsWith('pick ')).map((line) => line.split(' '));
  for (const at of [1, 5000, 123456, 300000]) {
    core.web_begin_run(page, 4, -1);
    core.web_run(page, at);
    const last = picks.filter((p) => Number(p[1]) <= at).at(-1);
    assert.equal(core.web_row(page), Number(last[2]), `frame ${at}`);
  }
});

test('a still played on runs the frames due at the show\'s speed', () => {
  assert.equal(core.web_show_speed(), 20000);
  core.web_begin_run(page, 3, -1);
  core.web_run(page, 5000);
  core.web_play_start(page, 100);
  let done = 0;
  for (let i = 1; i <= 30; ++i) done = core.web_play(page, 100 + i / 60);
  assert.equal(done, 5000 + 10000, 'half a second');
  const native = nativeRun({ seed: 3, frames: 15000 }, false);
  assert.ok(native.screen.equals(Buffer.from(bytesAt(core, core.web_screen(page), 640 * 480))));
});

// The ids of a module's sections, in order.
function sectionIds(bytes) {
  const ids = [];
  for (let at = 8; at < bytes.length;) {
    ids.push(bytes[at++]);
    let size = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at++];
      size += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) break;
    }
    at += size;
  }
  return ids;
}

test('the copy by area in SIMD: a module over the core\'s memory, one export, no data', () => {
  const bytes = fs.readFileSync(path.join(siteDir, 'octascope-simd.wasm'));
  const module = new WebAssembly.Module(bytes);
  assert.deepEqual(WebAssembly.Module.imports(module),
    [{ module: 'env', name: 'memory', kind: 'memory' }]);
  assert.deepEqual(WebAssembly.Module.exports(module), [{ name: 'scale', kind: 'function' }]);
  // No data (11) or data count (12), which its instantiation would write into the core's memory,
  // and no start (8).
  const ids = sectionIds(bytes);
  assert.ok(ids.includes(10), 'code');
  for (const id of [8, 11, 12]) assert.ok(!ids.includes(id), `section ${id}`);
});

const scaleSizes = [[1366, 768], [1280, 800], [987, 740], [1170, 2532], [1920, 1200], [200, 150],
  [320, 480], [639, 479], [480, 360], [33, 17]];

test('the picture scaled by area is the native copy\'s, byte for byte, plain and in SIMD', async () => {
  // The module's plain copy, and its SIMD kernel where it takes the size (two taps a side, a box
  // of half the picture's area or more), against the native plain copy and its widest unit;
  // enlarged (rows repeated at 2.5x), and shrunk (a little, on the kernel's groups over 16 source
  // columns; by half, two taps a side whose columns lie far apart; many taps).
  const simd = core.web_create();
  core.web_set_kernel(simd, await addKernel(core));
  for (const p of [page, simd]) {
    core.web_begin_run(p, 7, -1);
    core.web_run(p, 300000);
  }
  const screen = path.join(work, 'scale-screen');
  const dac = path.join(work, 'scale-dac');
  fs.writeFileSync(screen, bytesAt(core, core.web_screen(page), 640 * 480));
  fs.writeFileSync(dac, bytesAt(core, core.web_dac(page), 768));
  for (const [w, h] of scaleSizes) {
    const pictures = [page, simd].map((p) => {
      const at = core.web_fit(p, w, h);
      const [, , boxW, boxH] = Array.from(new Int32Array(core.memory.buffer, at, 4));
      return { boxW, boxH, pixels: Buffer.from(bytesAt(core, core.web_fitted(p), boxW * boxH * 4)) };
    });
    const { boxW, boxH } = pictures[0];
    assert.equal(core.web_scaled_on_kernel(page), 0);
    assert.equal(core.web_scaled_on_kernel(simd), 2 * boxW * boxH >= 640 * 480 ? 1 : 0,
      `${w}x${h} on the kernel`);
    for (const unit of ['plain', undefined]) {
      const env = { ...process.env };
      if (unit) env.OCTASCOPE_SIMD = unit; else delete env.OCTASCOPE_SIMD;
      const native = execFileSync(process.env.OCTASCOPE_SCALE_PROBE,
        [screen, dac, String(boxW), String(boxH)], { maxBuffer: 1 << 26, env });
      for (const [k, { pixels }] of pictures.entries()) {
        assert.ok(native.equals(pixels), `${boxW}x${boxH} in a ${w}x${h} screen, ` +
          `${k ? 'SIMD' : 'plain'} against native ${unit ?? 'widest'}`);
      }
    }
  }
});

test('gentle, scaled by area: the SIMD kernel draws the plain copy\'s pictures', async () => {
  const plain = core.web_create();
  const simd = core.web_create();
  core.web_set_kernel(simd, await addKernel(core));
  for (const [w, h] of [[1366, 768], [1920, 1200], [600, 450]]) {
    const boxes = [plain, simd].map((p) => {
      core.web_begin_run(p, 4242, -1);
      core.web_run(p, 1234567);
      core.web_set_gentle(p, 0);
      core.web_set_gentle(p, 1);
      const at = core.web_fit(p, w, h);
      return Array.from(new Int32Array(core.memory.buffer, at, 4));
    });
    const [, , boxW, boxH] = boxes[0];
    assert.equal(core.web_scaled_on_kernel(simd), 1);
    // A fade under way: the pictures are blends of two moments, no longer the DAC's colours.
    for (const [frames, now] of [[0, 10], [30000, 10.2], [0, 10.4], [5000, 11]]) {
      const [a, b] = [plain, simd].map((p) => {
        core.web_run(p, frames);
        return Buffer.from(bytesAt(core, core.web_fitted(p, now), boxW * boxH * 4));
      });
      assert.ok(a.equals(b), `${boxW}x${boxH} at ${now} s`);
    }
  }
});

test('the page\'s loader: the kernel where SIMD validates, else the plain copy, the same pixels',
  async () => {
    // The site's own loader, its fetches served from the site's folder; a browser without SIMD
    // is one whose WebAssembly.validate refuses the kernel.
    const { fetch: realFetch } = globalThis;
    const { validate } = WebAssembly;
    globalThis.fetch = async (url) => new Response(fs.readFileSync(fileURLToPath(url)),
      { headers: { 'Content-Type': 'application/wasm' } });
    const loader = await import(pathToFileURL(path.join(siteDir, 'core.js')).href);
    const pictures = [];
    try {
      for (const simd of [true, false]) {
        WebAssembly.validate = simd ? validate : () => false;
        const c = await loader.loadCore({ scaled: true });
        const p = loader.newPage(c);
        assert.equal(c.__indirect_function_table.length, site.core.__indirect_function_table.length +
          (simd ? 1 : 0), simd ? 'the kernel in the table' : 'no kernel');
        c.web_begin_run(p, 7, -1);
        c.web_run(p, 300000);
        const at = c.web_fit(p, 987, 740);
        assert.deepEqual(Array.from(new Int32Array(c.memory.buffer, at, 5)), [0, 0, 987, 740, 0]);
        pictures.push(Buffer.from(bytesAt(c, c.web_fitted(p, 0), 987 * 740 * 4)));
      }
      WebAssembly.validate = validate;
      const worker = await loader.loadCore();
      assert.equal(worker.__indirect_function_table.length,
        site.core.__indirect_function_table.length, 'the worker loads no kernel');
    } finally {
      globalThis.fetch = realFetch;
      WebAssembly.validate = validate;
    }
    assert.ok(pictures[0].equals(pictures[1]));
    // And the native copy's.
    const screen = path.join(work, 'loader-screen');
    const dac = path.join(work, 'loader-dac');
    core.web_begin_run(page, 7, -1);
    core.web_run(page, 300000);
    fs.writeFileSync(screen, bytesAt(core, core.web_screen(page), 640 * 480));
    fs.writeFileSync(dac, bytesAt(core, core.web_dac(page), 768));
    const native = execFileSync(process.env.OCTASCOPE_SCALE_PROBE, [screen, dac, '987', '740'],
      { maxBuffer: 1 << 26 });
    assert.ok(native.equals(pictures[0]));
  });
