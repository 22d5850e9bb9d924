// The show in a web page. The show's core runs in octascope.wasm (core.js loads it); this script
// is its host: at each animation frame it puts the picture on the canvas (view.js), reads the keys
// pressed since, and runs the frames due at the show's speed. A link (link.js) can name a seed
// (#seed=S), or a still of any frame (#seed=S&frame=F, with &pattern=R to run one pattern row),
// which still.js draws, plays on, steps and seeks; any moment can be shared; sw.js keeps the site
// for a visit with no network.
import { coreFacts, loadCore, newPage } from './core.js';
import { formatLink, parseLink } from './link.js';
import { Still } from './still.js';
import { View } from './view.js';

// A lone modifier or lock key is not a key of the show.
const notKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
  'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);
const escapeGraceMs = 500; // an Escape this soon after full screen ended is the one that ended it
const copiedMs = 2000; // how long "copied" stays beside the share button

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const message = document.getElementById('message');
const wayOn = document.getElementById('way-on');
const startButton = document.getElementById('start-show');
const seedStill = document.getElementById('seed-still');
const notice = document.getElementById('notice');
const noticeButton = document.getElementById('start');
const gentleButton = document.getElementById('gentle');
const statusLine = document.getElementById('status');
const controls = document.getElementById('controls');
const playButton = document.getElementById('play');
const timeline = document.getElementById('timeline');
const ticks = document.getElementById('ticks');
const fullScreenButton = document.getElementById('fullscreen');
const exploreButton = document.getElementById('explore');
const shareButton = document.getElementById('share');
const copied = document.getElementById('copied');
const moment = document.getElementById('moment');

const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
const coarsePointer = matchMedia('(pointer: coarse)');

// The page's moment: its state, the show's seed, the frames run since the show started, a still's
// forced pattern row (or null), and a count of the page's starts, so that a superseded still or
// show stops.
const app = {
  state: 'loading',
  seed: 0,
  frames: 0,
  pattern: null,
  run: 0,
  gentle: false, // the gentle presentation, which the link, the device or the button asks for
  setState,
  say,
  updateMoment,
  momentHash,
};
let core; // the module's exports
let facts; // what the core says of the show (core.js)
let page; // the show in wasm memory
let view;
let still;
let fullScreen = false; // as the last fullscreenchange event told
let fullScreenLeftAt = -Infinity;

function setState(next) {
  app.state = next;
  view?.showFitted();
  canvas.dataset.state = next;
  const shown = next === 'still' || next === 'play';
  notice.hidden = next !== 'banner';
  controls.hidden = !shown;
  exploreButton.hidden = next !== 'ended';
  fullScreenButton.hidden = !fullScreenWorks || (!shown && next !== 'ended');
  wayOn.hidden = next !== 'error';
  // The gentle button on the notice's line at the banner, among a still's controls.
  gentleButton.hidden = next !== 'banner' && !shown;
  const gentleHome = shown ? controls : notice;
  if (!gentleButton.hidden && gentleButton.parentElement !== gentleHome) {
    gentleHome.append(gentleButton);
  }
  shareButton.hidden = !shown && next !== 'show' && next !== 'ended';
  moment.hidden = shareButton.hidden;
  playButton.textContent = next === 'play' ? 'Pause' : 'Play';
  // While playing, the status line changes at every frame: too often to be read out.
  statusLine.setAttribute('aria-live', next === 'play' ? 'off' : 'polite');
  // Once the state's moment is in the address.
  if (updated && (next === 'banner' || next === 'still' || next === 'error')) {
    setTimeout(reloadIfStill);
  }
}

// A new version of the site took over this page (sw.js): the page reloads as the new version at
// its next still moment, the banner or a still, never in the middle of a show. The worker of a
// first visit is of the page's own version.
let updated = false;
let controlled = Boolean(navigator.serviceWorker?.controller);
navigator.serviceWorker?.addEventListener('controllerchange', () => {
  if (!controlled) {
    controlled = true;
    return;
  }
  updated = true;
  reloadIfStill();
});
function reloadIfStill() {
  if (updated && ['banner', 'still', 'error'].includes(app.state)) location.reload();
}

function say(text) {
  statusLine.textContent = text;
}

// A key or a tap, as this device is used.
const press = () => (coarsePointer.matches ? 'A tap' : 'A key or a tap');

// The gentle presentation on or off: the picture drawn calmer, the show the same. The link of the
// moment carries it.
function setGentle(on) {
  app.gentle = on;
  core.web_set_gentle(page, on ? 1 : 0);
  view.setGentle(on);
  gentleButton.setAttribute('aria-pressed', String(on));
  noticeButton.textContent = on ? 'Start the gentle show' : 'Start the show';
  updateMoment();
  // Where nothing presents at every animation frame, the picture as now presented.
  if (app.state === 'still' || app.state === 'ended') {
    view.present();
    if (on) view.settle(facts.gentleSettleSeconds);
  }
}

// One line in place of the picture, for a link that cannot be shown, and below it the ways on: a
// new show (the button, focused) and, where the link's seed was good, a still of that seed at the
// link's frame, or a minute in.
let wayOnSeed = null;
function explain(text, link = {}) {
  canvas.hidden = true;
  message.hidden = false;
  message.textContent = text;
  say('');
  setState('error');
  wayOnSeed = link.seed ?? null;
  seedStill.hidden = wayOnSeed === null;
  if (wayOnSeed !== null) {
    const frame = link.frame ?? 60 * facts.showSpeed;
    seedStill.href = formatLink({ seed: link.seed, frame });
    seedStill.textContent = `A still of seed ${link.seed}`;
  }
  startButton.focus();
}

// The link of the moment on the canvas, as a fragment and in full.
function momentHash() {
  return formatLink({ seed: app.seed, frame: app.frames, pattern: app.pattern,
    gentle: app.gentle });
}
const momentUrl = () => new URL(momentHash(), location.href).href;

// Whether this browser can show the page on the whole screen.
const fullScreenWorks = Boolean(document.fullscreenEnabled &&
  document.documentElement.requestFullscreen);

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
  if (app.state === 'ended') {
    newShow(null);
    return;
  }
  if (app.state !== 'banner' && app.state !== 'show') return;
  core.web_key(page);
  if (app.state === 'banner') askFullScreen();
}

function onKeyDown(event) {
  const { state } = app;
  if (state === 'still' || state === 'play') {
    still.onKey(event);
    return;
  }
  if (notKeys.has(event.key)) return;
  // At the banner Tab moves the focus (to the notice's buttons), and a key with Ctrl, Alt or Meta
  // is the browser's or the system's.
  if (state === 'banner' && (event.key === 'Tab' || event.ctrlKey || event.altKey ||
      event.metaKey)) {
    return;
  }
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

function onTap(event) {
  if (wayOn.contains(event.target)) return; // a bad link's ways on take their own clicks
  if (app.state === 'banner' && reducedMotion.matches) return;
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
const startSeed = () => linkSeed ?? (Math.floor(Date.now() / 1000) & facts.seedLimit);

// One animation frame of the live show: present, then refresh it with the keys pressed since.
function tick(now, started) {
  if (started !== app.run) return;
  view.present(now);
  if (app.state === 'banner' || !document.hidden) {
    const banner = app.state === 'banner';
    const phase = core.web_refresh(page, now / 1000, banner ? startSeed() : 0);
    if (banner && phase !== phaseBanner) {
      app.seed = startSeed();
      setState('show');
      say(coarsePointer.matches ? 'A tap ends the show.' : '');
    }
    app.frames = core.web_frames(page);
    if (banner && phase !== phaseBanner) updateMoment();
    if (phase === phaseEnded) {
      updateMoment();
      setState('ended');
      leaveFullScreen();
      if (app.gentle) view.settle(facts.gentleSettleSeconds); // to the picture that ended
      say(`The show ended after ${app.frames} frames. ${press()} starts a new one.`);
      app.pattern = null;
      // The snapshots to explore the show from, begun early; a page that a new version took
      // over explores as the new version, which its worker is.
      if (!updated) still.startSeeker(app.frames);
      return;
    }
    if (++momentAge >= momentRefresh) updateMoment();
  }
  requestAnimationFrame((t) => tick(t, started));
}

// The live page from the banner, with the link's seed or (null) the clock's.
function newShow(withSeed) {
  const started = ++app.run;
  linkSeed = withSeed;
  app.pattern = null;
  if (withSeed === null && location.hash !== '') {
    history.replaceState(null, '', location.pathname + location.search);
  }
  core.web_banner(page);
  view.present();
  say(''); // the notice says how to start
  setState('banner');
  requestAnimationFrame((t) => tick(t, started));
}

// Share the moment: the device's own sharing where it has one, else the link to the clipboard.
async function share() {
  if (app.state === 'show') app.frames = core.web_frames(page);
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
  const link = parseLink(location.hash, {
    seed: facts.seedLimit, frame: Number.MAX_SAFE_INTEGER, pattern: facts.patternRows - 1,
  });
  leaveFullScreen();
  if (link.error) {
    ++app.run;
    explain(link.error, link);
    return;
  }
  setGentle(link.gentle || reducedMotion.matches);
  canvas.hidden = false;
  message.hidden = true;
  view.layout();
  stage.classList.add('placed');
  if (link.frame === null) {
    newShow(link.seed);
  } else {
    still.open(link.seed, link.frame, link.pattern);
  }
}

// The site's files kept for a visit with no network; on a later visit, asked whether there is a
// new version (a navigation alone need not make the browser ask).
navigator.serviceWorker?.register(new URL('sw.js', import.meta.url))
  .then((registration) => (controlled ? registration.update() : null))
  .catch(() => {
    // Not here (a private window, a host without it): the page needs the network. Or no
    // network: the kept version runs.
  });

try {
  core = await loadCore();
  facts = coreFacts(core);
  page = newPage(core);
} catch (error) {
  explain(`The show could not be loaded (${error.message}).`);
  throw error;
}
view = new View(core, page, canvas, stage);
still = new Still({ core, page, view, facts, app, playButton, timeline, ticks });

document.addEventListener('keydown', onKeyDown);
for (const use of ['pointerenter', 'pointerdown', 'focus', 'contextmenu']) {
  moment.addEventListener(use, () => {
    if (app.state === 'show') app.frames = core.web_frames(page);
    updateMoment();
  });
}
stage.addEventListener('click', onTap);
noticeButton.addEventListener('click', () => {
  if (app.state === 'banner') pressKey();
});
exploreButton.addEventListener('click', () => {
  if (!updated) {
    still.explore();
    return;
  }
  history.replaceState(null, '', momentHash());
  location.reload();
});
shareButton.addEventListener('click', share);
startButton.addEventListener('click', () => {
  history.replaceState(null, '', wayOnSeed === null ? location.pathname + location.search
    : formatLink({ seed: wayOnSeed }));
  applyLink();
});
gentleButton.addEventListener('click', () => {
  setGentle(!app.gentle);
  if (app.state === 'still') history.replaceState(null, '', momentHash()); // a paused still's
});
fullScreenButton.addEventListener('click', () => {
  if (document.fullscreenElement) leaveFullScreen();
  else askFullScreen();
});
document.addEventListener('fullscreenchange', () => {
  fullScreen = document.fullscreenElement !== null;
  fullScreenButton.setAttribute('aria-pressed', String(fullScreen));
  if (!fullScreen) fullScreenLeftAt = performance.now();
});
document.addEventListener('visibilitychange', () => {
  // Hidden, the show pauses; back, it goes on from the frame where it stopped.
  if (document.hidden) return;
  if (app.state === 'show') core.web_resume(page, performance.now() / 1000);
  still.resume();
});
window.addEventListener('hashchange', applyLink);
new ResizeObserver(() => view.layout()).observe(stage);
applyLink();
