// The show in a web page. The show's core runs in octascope.wasm; this script is its host: at each
// animation frame it puts the picture on the canvas, reads the keys pressed since, and runs the
// frames due at the show's speed. A link can name a seed (#seed=S), or a still of any frame
// (#seed=S&frame=F, with &pattern=R to run one pattern row), drawn as octascope-render draws it.

// A lone modifier or lock key is not a key of the show.
const notKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
  'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);
const escapeGraceMs = 500; // an Escape this soon after full screen ended is the one that ended it
const stillSliceMs = 250; // a long still is drawn in slices this long, with the progress between

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const message = document.getElementById('message');
const statusLine = document.getElementById('status');
const moment = document.getElementById('moment');
const context = canvas.getContext('2d', { alpha: false });

let core; // the module's exports
let width; // the picture's size and the pattern table's rows, as the core has them
let height;
let patternRows;
let page; // the show in wasm memory
let image; // the RGBA picture in wasm memory, as ImageData
let state = 'loading';
let seed = 0;
let frames = 0; // frames run since the show started
let run = 0; // counts the page's starts, so that a superseded still stops
let fullScreen = false; // as the last fullscreenchange event told
let fullScreenLeftAt = -Infinity;

function setState(next) {
  state = next;
  canvas.dataset.state = next;
}

function say(text) {
  statusLine.textContent = text;
}

// One line in place of the picture, for a link that cannot be shown.
function explain(text) {
  canvas.hidden = true;
  moment.hidden = true;
  message.hidden = false;
  message.textContent = text;
  say('');
  setState('error');
}

function present() {
  const pixels = core.web_present(page);
  if (!image || image.data.buffer !== core.memory.buffer || image.data.byteOffset !== pixels) {
    image = new ImageData(new Uint8ClampedArray(core.memory.buffer, pixels, width * height * 4),
      width, height);
  }
  context.putImageData(image, 0, 0);
}

// The picture's box in the stage, in whole device pixels, as every host of the show fits it.
function layout() {
  if (!core) return;
  const ratio = window.devicePixelRatio || 1;
  const box = new Int32Array(core.memory.buffer,
    core.web_fit(page, Math.round(stage.clientWidth * ratio),
      Math.round(stage.clientHeight * ratio)), 4);
  canvas.style.left = `${box[0] / ratio}px`;
  canvas.style.top = `${box[1] / ratio}px`;
  canvas.style.width = `${box[2] / ratio}px`;
  canvas.style.height = `${box[3] / ratio}px`;
}

// A link's fields, checked: { seed, frame, pattern } (each null when absent) or { error }.
function parseLink(hash) {
  const text = hash.replace(/^#/, '');
  const fields = { seed: null, frame: null, pattern: null };
  if (text === '') return fields;
  const limits = { seed: 65535, frame: Number.MAX_SAFE_INTEGER, pattern: patternRows - 1 };
  for (const part of text.split('&')) {
    const eq = part.indexOf('=');
    const name = eq < 0 ? part : part.slice(0, eq);
    if (!(name in limits)) {
      return { error: `The link names '${name}'; it takes seed, frame and pattern.` };
    }
    if (fields[name] !== null) return { error: `The link gives ${name} twice.` };
    const value = eq < 0 ? '' : part.slice(eq + 1);
    if (!/^[0-9]{1,16}$/.test(value) || Number(value) > limits[name]) {
      let shown = value;
      try {
        shown = decodeURIComponent(value);
      } catch {
        // shown as written
      }
      return { error: `${name}: '${shown}' is not a number from 0 to ${limits[name]}.` };
    }
    fields[name] = Number(value);
  }
  if (fields.seed === null) return { error: 'The link needs a seed: #seed=S.' };
  if (fields.pattern !== null && fields.frame === null) {
    return { error: 'A pattern is for a still: #seed=S&frame=F&pattern=R.' };
  }
  return fields;
}

function askFullScreen() {
  const root = document.documentElement;
  if (document.fullscreenElement || !root.requestFullscreen) return;
  root.requestFullscreen({ navigationUI: 'hide' }).catch(() => {
    // Refused (no gesture, or not allowed here): the show runs in the window.
  });
}

function leaveFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
}

// A key press or a tap: into the keyboard buffer while the show is live. The key that starts the
// show asks for full screen, which only a user's gesture may do.
function pressKey() {
  if (state === 'ended') {
    newShow(null);
    return;
  }
  if (state !== 'banner' && state !== 'show') return;
  core.web_key(page);
  if (state === 'banner') askFullScreen();
}

function onKeyDown(event) {
  if (notKeys.has(event.key)) return;
  if (event.key === 'Escape' && (document.fullscreenElement || fullScreen ||
      performance.now() - fullScreenLeftAt < escapeGraceMs)) {
    return; // the browser's way out of full screen
  }
  if (state === 'banner' || state === 'show' || state === 'ended') {
    if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
    }
    pressKey();
  }
}

// The link to the picture on the canvas. Setting it restyles the link, so the show refreshes it
// every few animation frames, and whenever the link is about to be used.
const momentRefresh = 8;
let momentAge = 0;
function updateMoment() {
  momentAge = 0;
  moment.href = `#seed=${seed}&frame=${frames}`;
}

// The live show's phases, as web_refresh returns them.
const phaseBanner = 1;
const phaseEnded = 3;

// The seed of a show that starts now: the link's, or the clock's low 16 bits as the show's own.
let linkSeed = null;
const startSeed = () => linkSeed ?? (Math.floor(Date.now() / 1000) & 0xffff);

// One animation frame of the live show: present, then refresh it with the keys pressed since.
function tick(now, started) {
  if (started !== run) return;
  present();
  if (state === 'banner' || !document.hidden) {
    const banner = state === 'banner';
    const phase = core.web_refresh(page, now / 1000, banner ? startSeed() : 0);
    if (banner && phase !== phaseBanner) {
      seed = startSeed();
      setState('show');
      moment.hidden = false;
    }
    frames = core.web_frames(page);
    if (banner && phase !== phaseBanner) updateMoment();
    if (phase === phaseEnded) {
      updateMoment();
      setState('ended');
      leaveFullScreen();
      say(`The show ended after ${frames} frames. A key or a tap starts a new one.`);
      return;
    }
    if (++momentAge >= momentRefresh) updateMoment();
  }
  requestAnimationFrame((t) => tick(t, started));
}

// The live page from the banner, with the link's seed or (null) the clock's.
function newShow(withSeed) {
  ++run;
  linkSeed = withSeed;
  if (withSeed === null && location.hash !== '') {
    history.replaceState(null, '', location.pathname + location.search);
  }
  core.web_banner(page);
  present();
  say('');
  moment.hidden = true;
  setState('banner');
  const started = run;
  requestAnimationFrame((t) => tick(t, started));
}

// A turn of the event loop, so that the page can paint and take events; a message is not held
// back as nested timers are.
const yieldChannel = new MessageChannel();
const yieldToBrowser = () => new Promise((resolve) => {
  yieldChannel.port1.onmessage = resolve;
  yieldChannel.port2.postMessage(null);
});

// The screen after frame `frame` of the seed, with no banner and no key.
async function showStill(stillSeed, frame, pattern) {
  const started = ++run;
  moment.hidden = true;
  delete canvas.dataset.state;
  state = 'drawing';
  core.web_begin_run(page, stillSeed, pattern ?? -1);
  let done = 0;
  let slice = 1 << 20;
  for (;;) {
    const begin = performance.now();
    done = core.web_run(page, Math.min(slice, frame - done));
    if (done >= frame) break;
    const took = performance.now() - begin;
    slice = Math.max(1 << 16, Math.round(slice * Math.min(4, stillSliceMs / Math.max(took, 1))));
    present();
    say(`Drawing frame ${done.toLocaleString('en')} of ${frame.toLocaleString('en')}…`);
    await yieldToBrowser();
    if (started !== run) return;
  }
  present();
  say(`Seed ${stillSeed}, frame ${frame}${pattern === null ? '' : `, pattern ${pattern}`}.`);
  setState('still');
}

function applyLink() {
  const link = parseLink(location.hash);
  leaveFullScreen();
  if (link.error) {
    ++run;
    explain(link.error);
    return;
  }
  canvas.hidden = false;
  message.hidden = true;
  layout();
  if (link.frame === null) {
    newShow(link.seed);
  } else {
    showStill(link.seed, link.frame, link.pattern);
  }
}

async function load() {
  const response = await fetch(new URL('octascope.wasm', import.meta.url));
  if (!response.ok) throw new Error(`octascope.wasm: ${response.status} ${response.statusText}`);
  const { instance } = await WebAssembly.instantiate(await response.arrayBuffer(), {});
  core = instance.exports;
  core._initialize();
  width = core.web_picture_width();
  height = core.web_picture_height();
  patternRows = core.web_pattern_rows();
  page = core.web_create();
  if (page === 0) throw new Error('out of memory');
}

try {
  await load();
} catch (error) {
  explain(`The show could not be loaded (${error.message}).`);
  throw error;
}

document.addEventListener('keydown', onKeyDown);
for (const use of ['pointerenter', 'pointerdown', 'focus', 'contextmenu']) {
  moment.addEventListener(use, () => {
    if (state === 'show') updateMoment();
  });
}
stage.addEventListener('click', pressKey);
document.addEventListener('fullscreenchange', () => {
  fullScreen = document.fullscreenElement !== null;
  if (!fullScreen) fullScreenLeftAt = performance.now();
});
document.addEventListener('visibilitychange', () => {
  // Hidden, the show pauses; back, it goes on from the frame where it stopped.
  if (!document.hidden && state === 'show') core.web_resume(page, performance.now() / 1000);
});
window.addEventListener('hashchange', applyLink);
new ResizeObserver(layout).observe(stage);
applyLink();
