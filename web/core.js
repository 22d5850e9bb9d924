// Loading the show's core, octascope.wasm, for the page and for its seeking worker alike, and what
// they ask of it once: the picture's size, the pattern table, the show's speed and the limits of
// a link and of the timeline; and the pattern names of a link, read as octascope-render reads them.

const kernels = new WeakMap(); // a core's copy by area in SIMD: its index in the core's table

async function fetched(name) {
  const response = await fetch(new URL(name, import.meta.url));
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

// The module's exports, started (a reactor: _initialize runs its constructors). With `scaled`,
// the page's copy by area comes too, octascope-simd.wasm, where the browser runs WebAssembly SIMD:
// a kernel over the core's memory, which the core calls through its function table; without it,
// or where it cannot be had, the core's plain copy draws the same pixels.
export async function loadCore({ scaled = false } = {}) {
  const kernel = scaled ? fetched('octascope-simd.wasm').catch(() => null) : null;
  const { instance } = await WebAssembly.instantiate(await fetched('octascope.wasm'), {});
  const core = instance.exports;
  core._initialize();
  const bytes = await kernel;
  if (bytes && WebAssembly.validate(bytes)) {
    try {
      const simd = await WebAssembly.instantiate(bytes, { env: { memory: core.memory } });
      const table = core.__indirect_function_table;
      const index = table.grow(1);
      table.set(index, simd.instance.exports.scale);
      kernels.set(core, index);
    } catch {
      // the plain copy serves
    }
  }
  return core;
}

// One show in the module's memory, its copy by area on the kernel where there is one.
export function newPage(core) {
  const page = core.web_create();
  if (page === 0) throw new Error('out of memory');
  core.web_set_kernel(page, kernels.get(core) ?? 0);
  return page;
}

// The facts of the show, as the core has them.
export function coreFacts(core) {
  return {
    width: core.web_picture_width(),
    height: core.web_picture_height(),
    patternRows: core.web_pattern_rows(),
    showSpeed: core.web_show_speed(), // frames a second
    seedLimit: core.web_seed_limit(),
    timelineFrames: core.web_timeline_frames(), // the timeline's length, or the still's frame
    frameLimit: core.web_frame_limit(), // the last frame a link may name
    renderFrames: core.web_render_frames(), // a still's frame when a link gives a pattern only
    gentleSettleSeconds: core.web_gentle_settle_seconds(), // a still's gentle picture reached
  };
}

// A pattern row's name, as the gallery names it.
export function patternName(core, row) {
  const bytes = new Uint8Array(core.memory.buffer, core.web_pattern_name(row),
    core.web_pattern_name_length(row));
  return new TextDecoder().decode(bytes);
}

// A link's pattern, as octascope-render takes its --pattern: `row(text)` is the row that a
// number or a name gives, `likely(text)` the name a slip is likely meant for; each null for none.
export function patternNames(core, page) {
  const ask = (text, lookup) => {
    const bytes = new TextEncoder().encode(text);
    if (bytes.length > core.web_name_capacity()) return -1;
    new Uint8Array(core.memory.buffer, core.web_name(page), bytes.length).set(bytes);
    return lookup(page, bytes.length);
  };
  const orNull = (row) => (row < 0 ? null : row);
  return {
    row: (text) => orNull(ask(text, core.web_pattern_named)),
    likely: (text) => {
      const row = ask(text, core.web_pattern_likely);
      return row < 0 ? null : patternName(core, row);
    },
  };
}
