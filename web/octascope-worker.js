// The page's seeks, away from its event loop. This worker runs the same core as the page: it runs
// the still's show from its start and keeps snapshots of the show's state along the way (a copy
// taken between two frames runs on as the original), and answers a seek with the state at that
// frame, run on from the nearest snapshot before it. The newest seek is the one answered.
//   in:  { type: 'show', seed, pattern, upTo }  the show to seek in (pattern -1 for none), and
//                                               the frame the snapshots reach at least
//        { type: 'seek', id, frame }
//   out: { id, frame, state }                  the show's state (an ArrayBuffer) after frame
//        { failed: true }                      the core could not be loaded here
import { loadCore, newPage } from './core.js';

const snapshotCount = 36; // snapshots a show keeps at most, evenly spaced
const minSpacing = 2000000; // frames between snapshots at the least
const sliceFrames = 1 << 20; // frames run between two looks at the messages

let core;
let builder; // the show the snapshots are taken from
let runner; // the show a seek runs in
let stateSize = 0;
let show = null; // { seed, pattern, spacing, limit, snapshots, built }
let seek = null; // { id, frame, from, done } under way

const ready = (async () => {
  core = await loadCore();
  builder = newPage(core);
  runner = newPage(core);
  stateSize = core.web_state_size();
})();

const stateOf = (p) => new Uint8Array(core.memory.buffer, core.web_state(p), stateSize);

function newShow({ seed, pattern, upTo }) {
  seek = null;
  if (show && show.seed === seed && show.pattern === pattern && upTo <= show.limit) return;
  const spacing = Math.max(minSpacing, Math.ceil(upTo / snapshotCount));
  show = { seed, pattern, spacing, limit: spacing * snapshotCount, snapshots: [], built: 0 };
  core.web_begin_run(builder, seed, pattern);
  show.snapshots.push(stateOf(builder).slice());
}

// One slice of work: the seek under way, else the next stretch of snapshots.
function work() {
  if (!show) return false;
  if (seek) {
    seek.done = core.web_run(runner, Math.min(sliceFrames, seek.frame - seek.done));
    if (seek.done >= seek.frame) {
      const state = stateOf(runner).slice().buffer;
      postMessage({ id: seek.id, frame: seek.frame, state }, [state]);
      seek = null;
    }
    return true;
  }
  if (show.built < show.limit) {
    const next = (show.snapshots.length) * show.spacing;
    show.built = core.web_run(builder, Math.min(sliceFrames, next - show.built));
    if (show.built === next) show.snapshots.push(stateOf(builder).slice());
    return true;
  }
  return false;
}

function startSeek({ id, frame }) {
  const index = Math.min(Math.floor(frame / show.spacing), show.snapshots.length - 1);
  const from = index * show.spacing;
  stateOf(runner).set(show.snapshots[index]);
  core.web_restore(runner, from, show.pattern);
  seek = { id, frame, done: from };
}

// Work in slices, each followed by a turn of the event loop so that a newer message comes in.
const channel = new MessageChannel();
let scheduled = false;
function schedule() {
  if (scheduled) return;
  scheduled = true;
  channel.port2.postMessage(null);
}
channel.port1.onmessage = () => {
  scheduled = false;
  if (work()) schedule();
};

onmessage = async ({ data }) => {
  try {
    await ready;
  } catch {
    postMessage({ failed: true }); // the page seeks on its own
    return;
  }
  if (data.type === 'show') newShow(data);
  else if (data.type === 'seek' && show) startSeek(data);
  schedule();
};
