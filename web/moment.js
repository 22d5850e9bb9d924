// The page's moment, with nothing of the page in it, so that the page, its still and the tests
// share it: the page's state, the show's seed, the frames run since the show started, a still's
// forced pattern row (or null), the gentle presentation, and the progress of a still being drawn.
// Whoever changes it calls update(), whose listeners ('change' events, whose detail lists the
// fields that changed) show it; only the live show's frames, which move at every animation frame,
// are set as they are read. Its link, status line and label follow from it alone.
import { formatLink } from './link.js';
import { showTime } from './time.js';

// A count with its thousands grouped by commas, as English writes it. Not toLocaleString: its
// first call in a page loads the number formats, which costs a long still about 15 ms.
export const grouped = (count) => String(count).replace(/\B(?=(\d{3})+$)/g, ',');

export class Moment extends EventTarget {
  constructor() {
    super();
    this.state = 'loading'; // loading, banner, show, ended, drawing, still, play or error
    this.seed = 0;
    this.frames = 0;
    this.pattern = null;
    this.gentle = false;
    this.drawn = null; // a still being drawn: { done, of } frames
    this.run = 0; // a count of the page's starts, so that a superseded still or show stops
  }

  // Sets the fields given; a 'change' event lists those that changed.
  update(fields) {
    const changed = Object.keys(fields).filter((name) => this[name] !== fields[name]);
    Object.assign(this, fields);
    if (changed.length > 0) this.dispatchEvent(new CustomEvent('change', { detail: changed }));
  }

  // A new start of the page: the number of this run, which current() tells is still the latest.
  begin() {
    return ++this.run;
  }

  current(run) {
    return run === this.run;
  }

  get shown() {
    return this.state === 'still' || this.state === 'play';
  }

  // The link of the moment, as a fragment.
  get link() {
    return formatLink({ seed: this.seed, frame: this.frames, pattern: this.pattern,
      gentle: this.gentle });
  }
}

// Where a moment is, as words: "Seed 9, 0:01.0 (frame 20000), pattern dots", at `speed` frames a
// second, with the name of the pattern running there (null before the first pick).
export function momentWords({ seed, frames }, speed, patternName) {
  return `Seed ${seed}, ${showTime(frames, speed)} (frame ${frames})` +
    `${patternName === null ? '' : `, pattern ${patternName}`}`;
}

// The status line of a still: its moment, or the progress while it is drawn.
export function stillStatus(moment, speed, patternName) {
  if (moment.drawn) {
    return `Drawing frame ${grouped(moment.drawn.done)} of ${grouped(moment.drawn.of)}…`;
  }
  return `${momentWords(moment, speed, patternName)}.`;
}

// The picture's label for assistive technology: what it is and, once the show has begun, which
// moment.
export function pictureLabel(moment, speed, patternName) {
  const gentle = moment.gentle ? ', gentle' : '';
  if (moment.state === 'banner') return `The show's banner${gentle}`;
  if (!['show', 'ended', 'still', 'play'].includes(moment.state)) return 'The show';
  return `The show's picture${gentle}: ${momentWords(moment, speed, patternName)}`;
}
