// A still of the show and its controls: the screen after any frame of a seed, drawn as
// octascope-render draws it, played on at the show's speed and paused, stepped by a second or a
// minute and sought on the timeline, which shows the show's time. A seek runs in
// octascope-worker.js, which keeps snapshots of the still's show to run on from; a short step
// ahead runs here. The newest seek wins; answers to older ones are dropped. It changes the page's
// moment (moment.js), which the page shows.
import { showTime, timelineTicks } from './time.js';

const stillSliceMs = 250; // a long still is drawn in slices this long, with the progress between
const localSeekFrames = 1 << 20; // a seek this far ahead runs here, others in the worker

// A turn of the event loop, so that the page can paint and take events; a message is not held
// back as nested timers are.
const yieldChannel = new MessageChannel();
const yieldToBrowser = () => new Promise((resolve) => {
  yieldChannel.port1.onmessage = resolve;
  yieldChannel.port2.postMessage(null);
});

export class Still {
  constructor({ core, page, view, facts, moment, playButton, timeline, ticks }) {
    Object.assign(this, { core, page, view, facts, moment, playButton, timeline, ticks });
    this.seeker = null;
    this.seekId = 0;
    this.seekWanted = null; // the frame of the seek under way, or null
    const second = facts.showSpeed;
    const minute = 60 * second;
    const by = (frames) => () => this.seekTo((this.seekWanted ?? moment.frames) + frames);
    // The keys of a still: Space plays and pauses, the arrows step a second of the show, Page Up
    // and Page Down a minute, Home goes to its start and End to the timeline's end.
    this.keys = {
      ' ': () => this.togglePlay(),
      ArrowLeft: by(-second),
      ArrowDown: by(-second),
      ArrowRight: by(second),
      ArrowUp: by(second),
      PageDown: by(-minute),
      PageUp: by(minute),
      Home: () => this.seekTo(0),
      End: () => this.seekTo(Number(this.timeline.max)),
    };
    playButton.addEventListener('click', () => this.togglePlay());
    timeline.addEventListener('input', () => this.seekTo(Number(timeline.value)));
  }

  get shown() {
    return this.moment.shown;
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

  // The timeline's length: an hour of the show, or up to `frame` if later; its ticks, labelled in
  // minutes of the show, the last with its unit.
  setSpan(frame) {
    const span = Math.max(this.facts.timelineFrames, frame);
    this.timeline.max = String(span);
    const all = timelineTicks(span, this.facts.showSpeed);
    this.ticks.replaceChildren(...all.map(({ frame: at, minutes }, i) => {
      const tick = document.createElement('span');
      tick.textContent = i === all.length - 1 ? `${minutes} min` : String(minutes);
      tick.style.left = `${(100 * at) / span}%`;
      return tick;
    }));
  }

  // The still's frame shown: picture, status line, timeline and link; a paused still's link is
  // also the page's address.
  showMoment(frames) {
    const { moment, timeline } = this;
    moment.update({ frames });
    this.view.present();
    if (Number(timeline.max) < frames) this.setSpan(frames);
    timeline.value = String(frames);
    timeline.setAttribute('aria-valuetext',
      `${showTime(frames, this.facts.showSpeed)}, frame ${frames}`);
    if (moment.state !== 'still') return;
    history.replaceState(null, '', moment.link);
    if (moment.gentle) this.view.settle(this.facts.gentleSettleSeconds);
  }

  // The screen after frame `frame` of the seed, with no banner and no key.
  async open(seed, frame, pattern) {
    const { moment, core, page, view } = this;
    const started = moment.begin();
    view.setDrawing(true);
    moment.update({ state: 'drawing', seed, pattern, frames: 0, drawn: { done: 0, of: frame } });
    // The picture's box with the drawing's line below it, and at the end with the still's
    // controls, each before it is drawn there rather than after the stage is seen to resize.
    view.layout();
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
      moment.update({ drawn: { done, of: frame } });
      await yieldToBrowser();
      if (!moment.current(started)) return;
    }
    view.setDrawing(false);
    moment.update({ state: 'still', frames: done, drawn: null });
    view.layout({ present: false });
    this.showMoment(done);
    this.startSeeker(frame); // after the still, so as not to slow it down
  }

  // The end of a show as a still, to play on from and seek in.
  explore() {
    const { moment } = this;
    if (moment.state !== 'ended') return;
    moment.begin();
    this.core.web_explore(this.page);
    moment.update({ pattern: null });
    this.setSpan(moment.frames);
    this.startSeeker(moment.frames);
    moment.update({ state: 'still' });
    this.showMoment(moment.frames);
  }

  // Playing a still on at the show's speed, exactly as the show goes on, and pausing it.
  togglePlay() {
    const { moment } = this;
    if (moment.state === 'play') {
      moment.begin();
      moment.update({ state: 'still' });
      this.showMoment(moment.frames);
    } else if (moment.state === 'still') {
      const started = moment.begin();
      moment.update({ state: 'play' });
      this.core.web_play_start(this.page, performance.now() / 1000);
      requestAnimationFrame((t) => this.playTick(t, started));
    }
  }

  playTick(now, started) {
    if (!this.moment.current(started)) return;
    if (!document.hidden && this.seekWanted === null) {
      this.showMoment(this.core.web_play(this.page, now / 1000));
    }
    requestAnimationFrame((t) => this.playTick(t, started));
  }

  // Back on a page that was hidden: a still playing goes on from the frame where it stopped.
  resume() {
    if (this.moment.state === 'play') this.core.web_play_start(this.page, performance.now() / 1000);
  }

  // The worker for this still's show, told which show it is and how far its snapshots should
  // reach.
  startSeeker(frame) {
    const { moment } = this;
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
      type: 'show', seed: moment.seed, pattern: moment.pattern ?? -1,
      upTo: Math.max(this.facts.timelineFrames, frame),
    });
  }

  seekTo(target) {
    const { moment, core, page } = this;
    const frame = Math.min(Math.max(0, Math.round(target)), Number(this.timeline.max));
    if (!this.shown) return;
    const at = moment.frames;
    if (frame >= at && frame - at <= localSeekFrames && this.seekWanted === null) {
      this.arrived(core.web_run(page, frame - at));
    } else if (frame === 0 || !this.seeker) {
      ++this.seekId;
      this.seekWanted = null;
      core.web_begin_run(page, moment.seed, moment.pattern ?? -1);
      this.arrived(core.web_run(page, frame));
    } else {
      this.seekWanted = frame;
      this.seeker.postMessage({ type: 'seek', id: ++this.seekId, frame });
    }
  }

  onSeekAnswer({ data }) {
    const { moment, core, page } = this;
    if (data.failed) {
      this.seeker = null;
      if (this.seekWanted !== null) this.seekTo(this.seekWanted);
      return;
    }
    if (data.id !== this.seekId || !this.shown) return;
    new Uint8Array(core.memory.buffer, core.web_state(page), core.web_state_size())
      .set(new Uint8Array(data.state));
    core.web_restore(page, data.frame, moment.pattern ?? -1);
    this.seekWanted = null;
    this.arrived(data.frame);
  }

  arrived(frames) {
    if (this.moment.state === 'play') this.core.web_play_start(this.page, performance.now() / 1000);
    this.showMoment(frames);
  }
}
