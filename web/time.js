// The show's time, as the page writes it: frames at the show's speed as minutes and seconds to a
// tenth, and the timeline's ticks in minutes. Nothing of the page in it, for the tests to import.

// Frames at `speed` frames a second as m:ss.t, or h:mm:ss.t from an hour on; tenths cut, not
// rounded, so that a time is never later than its frame.
export function showTime(frames, speed) {
  const tenths = Math.floor((frames * 10) / speed);
  const seconds = Math.floor(tenths / 10);
  const s = String(seconds % 60).padStart(2, '0');
  const t = tenths % 10;
  if (seconds < 3600) return `${Math.floor(seconds / 60)}:${s}.${t}`;
  const m = String(Math.floor(seconds / 60) % 60).padStart(2, '0');
  return `${Math.floor(seconds / 3600)}:${m}:${s}.${t}`;
}

// The ticks of a timeline of `span` frames: every 1, 2 or 5 times a power of ten minutes, at most
// `most` steps, from 0; each { frame, minutes }.
export function timelineTicks(span, speed, most = 6) {
  const minutes = span / speed / 60;
  let step = 1;
  for (let k = 1; minutes / step > most; k *= 10) {
    step = [1, 2, 5, 10].map((m) => m * k).find((m) => minutes / m <= most) ?? 10 * k;
  }
  const ticks = [];
  for (let m = 0; m <= minutes; m += step) ticks.push({ frame: m * 60 * speed, minutes: m });
  return ticks;
}
