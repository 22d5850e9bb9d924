// The show in a web page. The show's core runs in octascope.wasm (core.js loads it); this script
// is its host: at each animation frame it puts the picture on the canvas (view.js), reads the keys
// pressed since, and runs the frames due at the show's speed. A link (link.js) can name a seed
// (#seed=S), or a still of any frame (#seed=S&frame=F, with &pattern=R to run one pattern row),
// which still.js draws, plays on, steps and seeks; any moment can be shared; sw.js keeps the site
// for a visit with no network.
import { coreFacts, loadCore, newPage, patternName, patternNames } from './core.js';
import { formatLink, parseLink } from './link.js';
import { Moment, pictureLabel, stillStatus } from './moment.js';
import { Still } from './still.js';
import { View } from './view.js';

// A lone modifier or lock key is not a key of the show.
const notKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
  'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);
const escapeGraceMs = 500; // an Escape this soon after full screen ended is the one that ended it
const copiedMs = 2000; // how long "copied" stays beside the share button
const gentleKey = 'octascope.gentle'; // the gentle choice kept in localStorage: '1' or '0'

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
const momentLink = document.getElementById('moment');

const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
const coarsePointer = matchMedia('(pointer: coarse)');

// The page's moment (moment.js): what the page shows follows it.
const moment = new Moment();
moment.addEventListener('change', onMoment);
let core; // the module's exports
let facts; // what the core says of the show (core.js)
let page; // the show in wasm memory
let names; // a link's pattern names, as the core reads them
let view;
let still;
let fullScreen = false; // as the last fullscreenchange event told
let fullScreenLeftAt = -Infinity;

function setState(next) {
  moment.update({ state: next });
}

// The page as its state has it: which parts of the line below the picture are shown.
function showState() {
  const next = moment.state;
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
  momentLink.hidden = shareButton.hidden;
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
  if (updated && ['banner', 'still', 'error'].includes(moment.state)) location.reload();
}

function say(text) {
  statusLine.textContent = text;
}

// A key or a tap, as this device is used.
const press = () => (coarsePointer.matches ? 'A tap' : 'A key or a tap');

// The gentle choice the page keeps from a visit to the next, or null for none (or no storage).
function keptGentle() {
  try {
    const kept = localStorage.getItem(gentleKey);
    return kept === '1' ? true : kept === '0' ? false : null;
  } catch {
    return null;
  }
}
function keepGentle(on) {
  try {
    localStorage.setItem(gentleKey, on ? '1' : '0');
  } catch {
    // No storage here (a private window, storage turned off): the choice lasts for this visit.
  }
}

// The gentle presentation on or off: the picture drawn calmer, the show the same. The link of the
// moment carries it.
function setGentle(on) {
  moment.update({ gentle: on });
  core.web_set_gentle(page, on ? 1 : 0);
  view.setGentle(on);
  gentleButton.setAttribute('aria-pressed', String(on));
  noticeButton.textContent = on ? 'Start the gentle show' : 'Start the show';
  // Where nothing presents at every animation frame, the picture as now presented.
  if (moment.state === 'still' || moment.state === 'ended') {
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

// The link of the moment on the canvas, in full.
const momentUrl = () => new URL(moment.link, location.href).href;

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
  if (moment.state === 'ended') {
    newShow(null);
    return;
  }
  if (moment.state !== 'banner' && moment.state !== 'show') return;
  core.web_key(page);
  if (moment.state === 'banner') askFullScreen();
}

// Enter or Space on a button is the button's own, but for the key that ends a show.
const buttonKey = (event) => event.target instanceof HTMLButtonElement &&
  (event.key === 'Enter' || event.key === ' ');

function onKeyDown(event) {
  const { state } = moment;
  if (state === 'still' || state === 'play') {
    if (!buttonKey(event)) still.onKey(event);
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
    // Once the show has ended, Tab goes to its buttons; at the banner and the end a button takes
    // its own Enter and Space (its click).
    if (state === 'ended' && event.key === 'Tab') return;
    if (buttonKey(event) && state !== 'show') return;
    if (event.key.length === 1 || buttonKey(event)) event.preventDefault();
    if (event.repeat) return; // a held key is the one key it was
    pressKey();
  }
}

function onTap(event) {
  if (wayOn.contains(event.target)) return; // a bad link's ways on take their own clicks
  pressKey();
}

// The pattern running at the moment, or null before the first pick.
function runningPattern() {
  const row = moment.frames === 0 ? moment.pattern ?? -1 : core.web_row(page);
  return row < 0 ? null : patternName(core, row);
}

// The link to the picture on the canvas and the picture's label. Setting them restyles the page,
// so the show refreshes them every few animation frames, and whenever the link is about to be
// used.
const momentRefresh = 8;
let momentAge = 0;
function updateMoment() {
  momentAge = 0;
  if (moment.state === 'show') moment.frames = core.web_frames(page);
  momentLink.href = moment.link;
  canvas.setAttribute('aria-label', pictureLabel(moment, facts.showSpeed, runningPattern()));
}

// What the page shows of its moment when it changes: the state's parts of the page, a still's
// status line, the link and the label. The live show's frames move at every animation frame;
// the show reads them as it refreshes the link.
function onMoment({ detail: changed }) {
  if (changed.includes('state')) showState();
  if (!still) return; // the page is not yet running
  if (moment.state === 'drawing' || moment.shown) {
    say(stillStatus(moment, facts.showSpeed, runningPattern()));
  }
  updateMoment();
}

// The live show's phases, as web_refresh returns them.
const phaseBanner = 1;
const phaseEnded = 3;

// The seed of a show that starts now: the link's, or the clock's low 16 bits as the show's own.
let linkSeed = null;
const startSeed = () => linkSeed ?? (Math.floor(Date.now() / 1000) & facts.seedLimit);

// One animation frame of the live show: present, then refresh it with the keys pressed since.
function tick(now, started) {
  if (!moment.current(started)) return;
  view.present(now);
  if (moment.state === 'banner' || !document.hidden) {
    const banner = moment.state === 'banner';
    const phase = core.web_refresh(page, now / 1000, banner ? startSeed() : 0);
    if (banner && phase !== phaseBanner) {
      moment.update({ seed: startSeed(), frames: core.web_frames(page), state: 'show' });
      say(coarsePointer.matches ? 'A tap ends the show.' : '');
    }
    if (phase === phaseEnded) {
      moment.update({ frames: core.web_frames(page), state: 'ended' });
      leaveFullScreen();
      if (moment.gentle) view.settle(facts.gentleSettleSeconds); // to the picture that ended
      say(`The show ended after ${moment.frames} frames. ${press()} starts a new one.`);
      // The snapshots to explore the show from, begun early; a page that a new version took
      // over explores as the new version, which its worker is.
      if (!updated) still.startSeeker(moment.frames);
      return;
    }
    if (++momentAge >= momentRefresh) updateMoment();
  }
  requestAnimationFrame((t) => tick(t, started));
}

// The live page from the banner, with the link's seed or (null) the clock's.
function newShow(withSeed) {
  const started = moment.begin();
  linkSeed = withSeed;
  moment.update({ pattern: null, frames: 0 });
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
  if (moment.state === 'show') moment.frames = core.web_frames(page);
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
    seed: facts.seedLimit, frame: facts.frameLimit, pattern: facts.patternRows - 1, names,
  });
  leaveFullScreen();
  if (link.error) {
    moment.begin();
    explain(link.error, link);
    return;
  }
  // The link's choice, else the one kept from the last visit, else the device's wish.
  setGentle(link.gentle ?? keptGentle() ?? reducedMotion.matches);
  canvas.hidden = false;
  message.hidden = true;
  stage.classList.add('placed');
  if (link.frame === null && link.pattern === null) {
    view.layout();
    newShow(link.seed);
  } else {
    still.open(link.seed, link.frame ?? facts.renderFrames, link.pattern); // which lays it out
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
  core = await loadCore({ scaled: true });
  facts = coreFacts(core);
  page = newPage(core);
  names = patternNames(core, page);
} catch (error) {
  explain(`The show could not be loaded (${error.message}).`);
  throw error;
}
view = new View(core, page, canvas, stage);
if (globalThis.octascopeTest) globalThis.octascopeTest.view = view;
still = new Still({ core, page, view, facts, moment, playButton, timeline, ticks });

document.addEventListener('keydown', onKeyDown);
for (const use of ['pointerenter', 'pointerdown', 'focus', 'contextmenu']) {
  momentLink.addEventListener(use, updateMoment);
}
stage.addEventListener('click', onTap);
noticeButton.addEventListener('click', () => {
  if (moment.state === 'banner') pressKey();
});
exploreButton.addEventListener('click', () => {
  if (!updated) {
    still.explore();
    return;
  }
  history.replaceState(null, '', moment.link);
  location.reload();
});
shareButton.addEventListener('click', share);
startButton.addEventListener('click', () => {
  history.replaceState(null, '', wayOnSeed === null ? location.pathname + location.search
    : formatLink({ seed: wayOnSeed }));
  applyLink();
});
gentleButton.addEventListener('click', () => {
  setGentle(!moment.gentle);
  keepGentle(moment.gentle);
  if (moment.state === 'still') history.replaceState(null, '', moment.link); // a paused still's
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
  if (moment.state === 'show') core.web_resume(page, performance.now() / 1000);
  still.resume();
});
window.addEventListener('hashchange', applyLink);
new ResizeObserver(() => view.layout()).observe(stage);
applyLink();
