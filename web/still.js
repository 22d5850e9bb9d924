// A still of the show and its controls: the screen after any frame of a seed, drawn as
// octascope-render draws it, played on at the show's speed and paused, stepped by a second or a
// minute and sought on the timeline, which shows the show's time. A seek runs in
// octascope-worker.js, which keeps snapshots of the still's show to run on from; a short step
// ahead runs here. The newest seek wins; answers to older ones are dropped. `app` is the page's
// moment (state, seed, frames, pattern, run) and its ways of showing it (setState, say,
// updateMoment, momentHash).
import { patternName } from './core.js';
import { showTime, timelineTicks } from './time.js';

const stillSliceMs = 250; // a long still is drawn in slices this long, with the progress between
const localSeekFrames = 1 << 20; // a seek this far ahead runs here, others in the worker

// A count with its thousands grouped by commas, as English writes it. Not toLocaleString: its
// first call in a page loads the number formats, which costs a long still about 15 ms.
const grouped = (count) => String(count).replace(/\B(?=(\d{3})+$)/g, ',');

// A turn of the event loop, so that the page can paint and take events; a message is not held
// back as nested timers are.
const yieldChannel = new MessageChannel();
const yieldToBrowser = () => new Promise((resolve) => {
  yieldChannel.port1.onmessage = resolve;
  yieldChannel.port2.postMessage(null);
});

export class Still {
  constructor({ core, page, view, facts, app, playButton, timeline, ticks }) {
    Object.assign(this, { core, page, view, facts, app, playButton, timeline, ticks });
    this.seeker = null;
    this.seekId = 0;
    this.seekWanted = null; // the frame of the seek under way, or null
    const second = facts.showSpeed;
    const minute = 60 * second;
    const by = (frames) => () => this.seekTo((this.seekWanted ?? app.frames) + frames);
    // The keys of a still: Space plays and pauses, the arrows step a second of the show, Page Up
    // and Page Down a minute, Home goes to its start.
    this.keys = {
      ' ': () => this.togglePlay(),
      ArrowLeft: by(-second),
      ArrowDown: by(-second),
      ArrowRight: by(second),
      ArrowUp: by(second),
      PageDown: by(-minute),
      PageUp: by(minute),
      Home: () => this.seekTo(0),
    };
    playButton.addEventListener('click', () => this.togglePlay());
    timeline.addEventListener('input', () => this.seekTo(Number(timeline.value)));
  }

  get shown() {
    return this.app.state === 'still' || this.app.state === 'play';
  }

  // A key while a still is shown; false when it is none of the still's.
  onKey(event) {
    if (!Object.hasOwn(this.keys, event.key) || event.ctrlKey || event.metaKey || event.altKey) {
      return false;
    }
    event.preventDefault();
    if (!(event.repeat && event.key === ' ')) this.keys[event.key]();
    return true;
  }

  // The status line: seed, time and frame, and the pattern running there.
  describe() {
    const { app, core } = this;
    const row = app.frames === 0 ? app.pattern ?? -1 : core.web_row(this.page);
    app.say(`Seed ${app.seed}, ${showTime(app.frames, this.facts.showSpeed)} ` +
      `(frame ${app.frames})${row < 0 ? '' : `, pattern ${patternName(core, row)}`}.`);
  }

  // The timeline's length: an hour of the show, or up to `frame` if later; its ticks, labelled in
  // minutes of the show.
  setSpan(frame) {
    const span = Math.max(this.facts.timelineFrames, frame);
    this.timeline.max = String(span);
    this.ticks.replaceChildren(...timelineTicks(span, this.facts.showSpeed).map(({ frame: at,
      minutes }) => {
      const tick = document.createElement('span');
      tick.textContent = String(minutes);
      tick.style.left = `${(100 * at) / span}%`;
      return tick;
    }));
  }

  // The still's frame shown: picture, status line, timeline and link; a paused still's link is
  // also the page's address.
  showMoment() {
    const { app, timeline } = this;
    this.view.present();
    this.describe();
    if (Number(timeline.max) < app.frames) this.setSpan(app.frames);
    timeline.value = String(app.frames);
    timeline.setAttribute('aria-valuetext',
      `${showTime(app.frames, this.facts.showSpeed)}, frame ${app.frames}`);
    app.updateMoment();
    if (app.state !== 'still') return;
    history.replaceState(null, '', app.momentHash());
    if (app.gentle) this.view.settle(this.facts.gentleSettleSeconds);
  }

  // The screen after frame `frame` of the seed, with no banner and no key.
  async open(seed, frame, pattern) {
    const { app, core, page, view } = this;
    const started = ++app.run;
    app.setState('drawing');
    view.setDrawing(true);
    app.seed = seed;
    app.pattern = pattern;
    app.frames = 0;
    this.setSpan(frame);
    core.web_begin_run(page, seed, pattern ?? -1);
    let done = 0;
    let slice = 1 << 20;
    for (;;) {
      const begin = performance.now();
      done = core.web_run(page, Math.min(slice, frame - done));
      if (done >= frame) break;
      const took = performance.now() - begin;
      slice = Math.max(1 << 16, Math.round(slice * Math.min(4, stillSliceMs / Math.max(took, 1))));
      view.present();
      app.say(`Drawing frame ${grouped(done)} of ${grouped(frame)}…`);
      await yieldToBrowser();
      if (started !== app.run) return;
    }
    app.frames = done;
    view.setDrawing(false);
    app.setState('still');
    this.showMoment();
    this.startSeeker(frame); // after the still, so as not to slow it down
  }

  // The end of a show as a still, to play on from and seek in.
  explore() {
    const { app } = this;
    if (app.state !== 'ended') return;
    ++app.run;
    this.core.web_explore(this.page);
    app.pattern = null;
    this.setSpan(app.frames);
    this.startSeeker(app.frames);
    app.setState('still');
    this.showMoment();
  }

  // Playing a still on at the show's speed, exactly as the show goes on, and pausing it.
  togglePlay() {
    const { app } = this;
    if (app.state === 'play') {
      ++app.run;
      app.setState('still');
      this.showMoment();
    } else if (app.state === 'still') {
      const started = ++app.run;
      app.setState('play');
      this.core.web_play_start(this.page, performance.now() / 1000);
      requestAnimationFrame((t) => this.playTick(t, started));
    }
  }

  playTick(now, started) {
    const { app } = this;
    if (started !== app.run) return;
    if (!document.hidden && this.seekWanted === null) {
      app.frames = this.core.web_play(this.page, now / 1000);
      this.showMoment();
    }
    requestAnimationFrame((t) => this.playTick(t, started));
  }

  // Back on a page that was hidden: a still playing goes on from the frame where it stopped.
  resume() {
    if (this.app.state === 'play') this.core.web_play_start(this.page, performance.now() / 1000);
  }

  // The worker for this still's show, told which show it is and how far its snapshots should
  // reach.
  startSeeker(frame) {
    const { app } = this;
    if (!this.seeker) {
      try {
        this.seeker = new Worker(new URL('octascope-worker.js', import.meta.url),
          { type: 'module' });
        this.seeker.onmessage = (message) => this.onSeekAnswer(message);
        this.seeker.onerror = () => this.onSeekAnswer({ data: { failed: true } });
      } catch {
        this.seeker = null; // seeks run here, from the start
      }
    }
    ++this.seekId;
    this.seekWanted = null;
    this.seeker?.postMessage({
      type: 'show', seed: app.seed, pattern: app.pattern ?? -1,
      upTo: Math.max(this.facts.timelineFrames, frame),
    });
  }

  seekTo(target) {
    const { app, core, page } = this;
    const frame = Math.min(Math.max(0, Math.round(target)), Number.MAX_SAFE_INTEGER);
    if (!this.shown) return;
    if (frame >= app.frames && frame - app.frames <= localSeekFrames && this.seekWanted === null) {
      app.frames = core.web_run(page, frame - app.frames);
      this.arrived();
    } else if (frame === 0 || !this.seeker) {
      ++this.seekId;
      this.seekWanted = null;
      core.web_begin_run(page, app.seed, app.pattern ?? -1);
      app.frames = core.web_run(page, frame);
      this.arrived();
    } else {
      this.seekWanted = frame;
      this.seeker.postMessage({ type: 'seek', id: ++this.seekId, frame });
    }
  }

  onSeekAnswer({ data }) {
    const { app, core, page } = this;
    if (data.failed) {
      this.seeker = null;
      if (this.seekWanted !== null) this.seekTo(this.seekWanted);
      return;
    }
    if (data.id !== this.seekId || !this.shown) return;
    new Uint8Array(core.memory.buffer, core.web_state(page), core.web_state_size())
      .set(new Uint8Array(data.state));
    core.web_restore(page, data.frame, app.pattern ?? -1);
    app.frames = data.frame;
    this.seekWanted = null;
    this.arrived();
  }

  arrived() {
    if (this.app.state === 'play') this.core.web_play_start(this.page, performance.now() / 1000);
    this.showMoment();
  }
}
