// What the web tests share: the paths they are given, the native renderer, the wasm core loaded
// under node, and a reader for the renderer's PNG pictures.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

export const width = 640;
export const height = 480;

// OCTASCOPE_SITE is the built site, OCTASCOPE_RENDER the native renderer (set by CTest).
export const site = process.env.OCTASCOPE_SITE;
export const render = process.env.OCTASCOPE_RENDER;
if (!site || !render) throw new Error('set OCTASCOPE_SITE and OCTASCOPE_RENDER');

// A temporary folder of the test's own, removed when the process ends.
export function workFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'octascope-web-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// octascope-render with these options; returns its stdout.
export function runRender(args) {
  return execFileSync(render, args, { maxBuffer: 1 << 28, encoding: 'latin1' });
}

export function renderArgs({ seed, frames, pattern }) {
  const args = ['--seed', String(seed), '--frames', String(frames)];
  if (pattern !== undefined && pattern !== null) args.push('--pattern', String(pattern));
  return args;
}

// OCTASCOPE_TEST_WASM is the test build of the module: the site's with the tests' own exports.
export const testWasm = process.env.OCTASCOPE_TEST_WASM;

// The site's module (or another, such as testWasm), instantiated with no imports, and one show in
// it.
export async function loadCore(file = path.join(site, 'octascope.wasm')) {
  const bytes = fs.readFileSync(file);
  const module = await WebAssembly.compile(bytes);
  const { exports } = await WebAssembly.instantiate(module, {});
  exports._initialize();
  const page = exports.web_create();
  if (page === 0) throw new Error('web_create: out of memory');
  return { module, core: exports, page };
}

// The site's copy by area in SIMD put in a core's function table, as web/core.js puts it: its
// index there, for web_set_kernel.
export async function addKernel(core) {
  const bytes = fs.readFileSync(path.join(site, 'octascope-simd.wasm'));
  const { instance } = await WebAssembly.instantiate(bytes, { env: { memory: core.memory } });
  const table = core.__indirect_function_table;
  const index = table.grow(1);
  table.set(index, instance.exports.scale);
  return index;
}

export function bytesAt(core, pointer, length) {
  return new Uint8Array(core.memory.buffer, pointer, length);
}

// The RGB pixels of an 8-bit RGB or RGBA PNG without interlace, as octascope-render writes them.
export function readPng(file) {
  const data = fs.readFileSync(file);
  let pos = 8;
  let w = 0;
  let h = 0;
  let channels = 0;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const type = data.toString('latin1', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) {
        throw new Error(`${file}: not an 8-bit RGB PNG without interlace`);
      }
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = w * channels;
  const rgb = new Uint8Array(w * h * 3);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < h; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + predictor) & 255;
    }
    for (let x = 0; x < w; ++x) rgb.set(line.subarray(x * channels, x * channels + 3), (y * w + x) * 3);
    previous = line;
  }
  return { width: w, height: h, rgb };
}

// The first pixel where two RGB pictures differ, as text, or null when they are equal.
export function firstDifference(expected, actual, w) {
  for (let i = 0; i < expected.length; ++i) {
    if (expected[i] !== actual[i]) {
      const pixel = Math.floor(i / 3);
      return `pixel (${pixel % w}, ${Math.floor(pixel / w)}): component ${i % 3} is ` +
        `${actual[i]}, expected ${expected[i]}`;
    }
  }
  return expected.length === actual.length ? null : 'the sizes differ';
}
