// The show in a web page. The show's core runs in octascope.wasm; this script is its host: at each
// animation frame it puts the picture on the canvas, reads the keys pressed since, and runs the
// frames due at the show's speed. A link can name a seed (#seed=S), or a still of any frame
// (#seed=S&frame=F, with &pattern=R to run one pattern row), drawn as octascope-render draws it.
// A still plays on, steps and seeks (octascope-worker.js keeps snapshots to seek from), and any
// moment can be shared; sw.js keeps the site for a visit with no network.

// A lone modifier or lock key is not a key of the show.
const notKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
  'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);
const escapeGraceMs = 500; // an Escape this soon after full screen ended is the one that ended it
const stillSliceMs = 250; // a long still is drawn in slices this long, with the progress between

const localSeekFrames = 1 << 20; // a seek this far ahead runs here, others in the worker
const shownLength = 40; // a bad part of a link is echoed up to this many characters
const copiedMs = 2000; // how long "copied" stays beside the share button

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const message = document.getElementById('message');
const notice = document.getElementById('notice');
const noticeButton = notice.querySelector('button');
const statusLine = document.getElementById('status');
const controls = document.getElementById('controls');
const playButton = document.getElementById('play');
const timeline = document.getElementById('timeline');
const exploreButton = document.getElementById('explore');
const shareButton = document.getElementById('share');
const copied = document.getElementById('copied');
const moment = document.getElementById('moment');
const context = canvas.getContext('2d', { alpha: false });

const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
const coarsePointer = matchMedia('(pointer: coarse)');

let core; // the module's exports
let width; // the picture's size and the pattern table's rows, as the core has them
let height;
let patternRows;
let showSpeed; // frames a second
let hourFrames; // the timeline's length, or the still's frame if later
let page; // the show in wasm memory
let image; // the RGBA picture in wasm memory, as ImageData
let state = 'loading';
let seed = 0;
let frames = 0; // frames run since the show started
let pattern = null; // a still's forced pattern row, or null
let run = 0; // counts the page's starts, so that a superseded still stops
let fullScreen = false; // as the last fullscreenchange event told
let fullScreenLeftAt = -Infinity;

function setState(next) {
  state = next;
  showFitted();
  canvas.dataset.state = next;
  const still = next === 'still' || next === 'play';
  notice.hidden = next !== 'banner';
  controls.hidden = !still;
  exploreButton.hidden = next !== 'ended';
  shareButton.hidden = !still && next !== 'show' && next !== 'ended';
  moment.hidden = shareButton.hidden;
  playButton.textContent = next === 'play' ? 'Pause' : 'Play';
  // While playing, the status line changes at every frame: too often to be read out.
  statusLine.setAttribute('aria-live', next === 'play' ? 'off' : 'polite');
}

function say(text) {
  statusLine.textContent = text;
}

// A count with its thousands grouped by commas, as English writes it. Not toLocaleString: its
// first call in a page loads the number formats, which costs a long still about 15 ms.
const grouped = (count) => String(count).replace(/\B(?=(\d{3})+$)/g, ',');

// A key or a tap, as this device is used.
const press = () => (coarsePointer.matches ? 'A tap' : 'A key or a tap');

// A part of a link as it may be shown: up to shownLength characters.
function clip(text) {
  const chars = Array.from(text);
  return chars.length > shownLength ? `${chars.slice(0, shownLength).join('')}…` : text;
}

// One line in place of the picture, for a link that cannot be shown.
function explain(text) {
  canvas.hidden = true;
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
  if (!fitted.hidden) drawFitted();
}

// The picture's box in the stage, in whole device pixels, as every host of the show fits it. At a
// whole factor the canvas itself is enlarged, each pixel a block; at any other size a canvas of the
// box's own device pixels lies over it, which the core fills with the picture scaled by area.
const fitted = document.createElement('canvas');
fitted.id = 'fitted';
fitted.setAttribute('aria-hidden', 'true');
fitted.hidden = true;
canvas.after(fitted);
const fittedContext = fitted.getContext('2d', { alpha: false });
let fittedImage;
let fitWhole = true; // the last fit is a whole factor

// The picture scaled by area is shown at a fit that is not a whole factor, but not while a long
// still is drawn: its progress shows on the canvas, enlarged by the browser, which saves the
// scaling and a second picture at every step (about 4 ms each), and the still itself is scaled.
function showFitted() {
  fitted.hidden = fitWhole || state === 'drawing';
}

function drawFitted() {
  const pixels = core.web_fitted(page);
  if (pixels === 0) return;
  if (!fittedImage || fittedImage.data.buffer !== core.memory.buffer ||
      fittedImage.data.byteOffset !== pixels || fittedImage.width !== fitted.width ||
      fittedImage.height !== fitted.height) {
    fittedImage = new ImageData(new Uint8ClampedArray(core.memory.buffer, pixels,
      fitted.width * fitted.height * 4), fitted.width, fitted.height);
  }
  fittedContext.putImageData(fittedImage, 0, 0);
}

function layout() {
  if (!core) return;
  const ratio = window.devicePixelRatio || 1;
  // The fit first: making room for a new size can grow the module's memory.
  const at = core.web_fit(page, Math.round(stage.clientWidth * ratio),
    Math.round(stage.clientHeight * ratio));
  const [x, y, w, h] = new Int32Array(core.memory.buffer, at, 4);
  for (const shown of [canvas, fitted]) {
    shown.style.left = `${x / ratio}px`;
    shown.style.top = `${y / ratio}px`;
    shown.style.width = `${w / ratio}px`;
    shown.style.height = `${h / ratio}px`;
  }
  fitWhole = w % width === 0 && h === (w / width) * height;
  if (!fitWhole && (fitted.width !== w || fitted.height !== h)) {
    fitted.width = w;
    fitted.height = h;
  }
  showFitted();
  // Before the first picture there is none to scale: what starts the page presents one.
  if (!fitted.hidden && state !== 'loading') drawFitted();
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
    if (!Object.hasOwn(limits, name)) {
      const shown = clip(decoded(name));
      return { error: `The link names '${shown}'; it takes seed, frame and pattern.` };
    }
    if (fields[name] !== null) return { error: `The link gives ${name} twice.` };
    const value = eq < 0 ? '' : part.slice(eq + 1);
    if (!/^[0-9]{1,16}$/.test(value) || Number(value) > limits[name]) {
      return {
        error: `${name}: '${clip(decoded(value))}' is not a number from 0 to ${limits[name]}.`,
      };
    }
    fields[name] = Number(value);
  }
  if (fields.seed === null) return { error: 'The link needs a seed: #seed=S.' };
  if (fields.pattern !== null && fields.frame === null) {
    return { error: 'A pattern is for a still: #seed=S&frame=F&pattern=R.' };
  }
  return fields;
}

// A part of a link as its writer meant it, or as written when it is no valid escape.
function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// The link of the moment on the canvas, as a fragment and in full.
function momentHash() {
  return `#seed=${seed}&frame=${frames}${pattern === null ? '' : `&pattern=${pattern}`}`;
}
const momentUrl = () => new URL(momentHash(), location.href).href;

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

// The keys of a still: Space plays and pauses, Left and Right step a second of the show, Home
// goes to its start.
const stillKeys = {
  ' ': () => togglePlay(),
  ArrowLeft: () => seekTo((seekWanted ?? frames) - showSpeed),
  ArrowRight: () => seekTo((seekWanted ?? frames) + showSpeed),
  Home: () => seekTo(0),
};

function onKeyDown(event) {
  if (state === 'still' || state === 'play') {
    if (!Object.hasOwn(stillKeys, event.key) || event.ctrlKey || event.metaKey || event.altKey) {
      return;
    }
    event.preventDefault();
    if (event.repeat && event.key === ' ') return;
    stillKeys[event.key]();
    return;
  }
  if (notKeys.has(event.key)) return;
  if (event.key === 'Escape' && (document.fullscreenElement || fullScreen ||
      performance.now() - fullScreenLeftAt < escapeGraceMs)) {
    return; // the browser's way out of full screen
  }
  if (state === 'banner' || state === 'show' || state === 'ended') {
    if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
    }
    if (event.repeat) return; // a held key is the one key it was
    if (state === 'banner' && reducedMotion.matches) return; // the notice's button starts it
    // Once the show has ended, Tab goes to its buttons, and a button takes its own keys.
    if (state === 'ended' && event.key === 'Tab') return;
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) {
      if (state !== 'show') return; // the button's own click
      event.preventDefault(); // the key ends the show and clicks nothing
    }
    pressKey();
  }
}

function onTap() {
  if (state === 'banner' && reducedMotion.matches) return;
  pressKey();
}

// The link to the picture on the canvas. Setting it restyles the link, so the show refreshes it
// every few animation frames, and whenever the link is about to be used.
const momentRefresh = 8;
let momentAge = 0;
function updateMoment() {
  momentAge = 0;
  moment.href = momentHash();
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
      say(coarsePointer.matches ? 'A tap ends the show.' : '');
    }
    frames = core.web_frames(page);
    if (banner && phase !== phaseBanner) updateMoment();
    if (phase === phaseEnded) {
      updateMoment();
      setState('ended');
      leaveFullScreen();
      say(`The show ended after ${frames} frames. ${press()} starts a new one.`);
      pattern = null;
      startSeeker(frames); // the snapshots to explore the show from, begun before they are asked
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
  pattern = null;
  if (withSeed === null && location.hash !== '') {
    history.replaceState(null, '', location.pathname + location.search);
  }
  core.web_banner(page);
  present();
  say(''); // the notice says how to start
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

// The still's name for the status line: seed, frame and the pattern running there.
function patternName(row) {
  const bytes = new Uint8Array(core.memory.buffer, core.web_pattern_name(row),
    core.web_pattern_name_length(row));
  return new TextDecoder().decode(bytes);
}
function describeStill() {
  const row = frames === 0 ? pattern ?? -1 : core.web_row(page);
  say(`Seed ${seed}, frame ${frames}${row < 0 ? '' : `, pattern ${patternName(row)}`}.`);
}

// The still's frame shown: picture, status line, timeline and link; a paused still's link is
// also the page's address.
function showMoment() {
  present();
  describeStill();
  if (Number(timeline.max) < frames) timeline.max = String(frames);
  timeline.value = String(frames);
  updateMoment();
  if (state === 'still') history.replaceState(null, '', momentHash());
}

// The screen after frame `frame` of the seed, with no banner and no key.
async function showStill(stillSeed, frame, stillPattern) {
  const started = ++run;
  delete canvas.dataset.state;
  state = 'drawing';
  showFitted();
  notice.hidden = true; // a still does not flash
  seed = stillSeed;
  pattern = stillPattern;
  frames = 0;
  timeline.max = String(Math.max(hourFrames, frame));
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
    say(`Drawing frame ${grouped(done)} of ${grouped(frame)}…`);
    await yieldToBrowser();
    if (started !== run) return;
  }
  frames = done;
  setState('still');
  showMoment();
  startSeeker(frame); // after the still, so as not to slow it down
}

// The end of a show as a still, to play on from and seek in.
function explore() {
  if (state !== 'ended') return;
  ++run;
  core.web_explore(page);
  pattern = null;
  timeline.max = String(Math.max(hourFrames, frames));
  startSeeker(frames);
  setState('still');
  showMoment();
}

// Playing a still on at the show's speed, exactly as the show goes on, and pausing it.
function togglePlay() {
  if (state === 'play') {
    ++run;
    setState('still');
    showMoment();
  } else if (state === 'still') {
    const started = ++run;
    setState('play');
    core.web_play_start(page, performance.now() / 1000);
    requestAnimationFrame((t) => playTick(t, started));
  }
}

function playTick(now, started) {
  if (started !== run) return;
  if (!document.hidden && seekWanted === null) {
    frames = core.web_play(page, now / 1000);
    showMoment();
  }
  requestAnimationFrame((t) => playTick(t, started));
}

// Seeking: the worker runs the same core, keeps snapshots of the still's show along the way and
// answers a seek with the show's state at that frame, run on from the nearest snapshot. A short
// step ahead runs here. The newest seek wins; answers to older ones are dropped.
let seeker = null;
let seekId = 0;
let seekWanted = null; // the frame of the seek under way, or null

function startSeeker(frame) {
  if (!seeker) {
    try {
      seeker = new Worker(new URL('octascope-worker.js', import.meta.url), { type: 'module' });
      seeker.onmessage = onSeekAnswer;
      seeker.onerror = () => onSeekAnswer({ data: { failed: true } });
    } catch {
      seeker = null; // seeks run here, from the start
    }
  }
  ++seekId;
  seekWanted = null;
  seeker?.postMessage({
    type: 'show', seed, pattern: pattern ?? -1, upTo: Math.max(hourFrames, frame),
  });
}

function seekTo(target) {
  const frame = Math.min(Math.max(0, Math.round(target)), Number.MAX_SAFE_INTEGER);
  if (state !== 'still' && state !== 'play') return;
  if (frame >= frames && frame - frames <= localSeekFrames && seekWanted === null) {
    frames = core.web_run(page, frame - frames);
    arrived();
  } else if (frame === 0 || !seeker) {
    ++seekId;
    seekWanted = null;
    core.web_begin_run(page, seed, pattern ?? -1);
    frames = core.web_run(page, frame);
    arrived();
  } else {
    seekWanted = frame;
    seeker.postMessage({ type: 'seek', id: ++seekId, frame });
  }
}

function onSeekAnswer({ data }) {
  if (data.failed) {
    seeker = null;
    if (seekWanted !== null) seekTo(seekWanted);
    return;
  }
  if (data.id !== seekId || (state !== 'still' && state !== 'play')) return;
  new Uint8Array(core.memory.buffer, core.web_state(page), core.web_state_size())
    .set(new Uint8Array(data.state));
  core.web_restore(page, data.frame, pattern ?? -1);
  frames = data.frame;
  seekWanted = null;
  arrived();
}

function arrived() {
  if (state === 'play') core.web_play_start(page, performance.now() / 1000);
  showMoment();
}

// Share the moment: the device's own sharing where it has one, else the link to the clipboard.
async function share() {
  if (state === 'show') frames = core.web_frames(page);
  const url = momentUrl();
  if (navigator.share) {
    try {
      await navigator.share({ title: document.title, url });
    } catch {
      // Closed without sharing.
    }
    return;
  }
  try {
    await navigator.clipboard.writeText(url);
    copied.textContent = 'copied';
  } catch {
    copied.textContent = 'not copied';
  }
  copied.classList.add('shown');
  clearTimeout(share.timer);
  share.timer = setTimeout(() => copied.classList.remove('shown'), copiedMs);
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
  stage.classList.add('placed');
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
  showSpeed = core.web_show_speed();
  hourFrames = 3600 * showSpeed;
  page = core.web_create();
  if (page === 0) throw new Error('out of memory');
}

// The site's files kept for a visit with no network.
navigator.serviceWorker?.register(new URL('sw.js', import.meta.url)).catch(() => {
  // Not here (a private window, a host without it): the page needs the network.
});

try {
  await load();
} catch (error) {
  explain(`The show could not be loaded (${error.message}).`);
  throw error;
}

document.addEventListener('keydown', onKeyDown);
for (const use of ['pointerenter', 'pointerdown', 'focus', 'contextmenu']) {
  moment.addEventListener(use, () => {
    if (state === 'show') frames = core.web_frames(page);
    updateMoment();
  });
}
stage.addEventListener('click', onTap);
noticeButton.addEventListener('click', () => {
  if (state === 'banner') pressKey();
});
playButton.addEventListener('click', togglePlay);
timeline.addEventListener('input', () => seekTo(Number(timeline.value)));
exploreButton.addEventListener('click', explore);
shareButton.addEventListener('click', share);
document.addEventListener('fullscreenchange', () => {
  fullScreen = document.fullscreenElement !== null;
  if (!fullScreen) fullScreenLeftAt = performance.now();
});
document.addEventListener('visibilitychange', () => {
  // Hidden, the show pauses; back, it goes on from the frame where it stopped.
  if (document.hidden) return;
  if (state === 'show') core.web_resume(page, performance.now() / 1000);
  if (state === 'play') core.web_play_start(page, performance.now() / 1000);
});
window.addEventListener('hashchange', applyLink);
new ResizeObserver(layout).observe(stage);
applyLink();
