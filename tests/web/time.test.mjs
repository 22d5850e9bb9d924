// The show's time as the page writes it (web/time.js): frames at the show's speed to a tenth of a
// second, cut and never rounded up, and the timeline's ticks in minutes.
import assert from 'node:assert/strict';
import test from 'node:test';

import { showTime, timelineTicks } from '../../web/time.js';

test('frames as the show\'s time', () => {
  const cases = [
    [0, '0:00.0'],
    [1999, '0:00.0'],
    [2000, '0:00.1'],
    [20000, '0:01.0'],
    [1668000, '1:23.4'],
    [60 * 20000 - 1, '0:59.9'],
    [71998000, '59:59.9'],
    [71999999, '59:59.9'],
    [72000000, '1:00:00.0'],
    [72000000 * 25 + 20000 * 61, '25:01:01.0'],
  ];
  for (const [frames, time] of cases) assert.equal(showTime(frames, 20000), time, String(frames));
  assert.equal(showTime(15, 10), '0:01.5', 'at another speed');
});

test('the timeline\'s ticks: every 1, 2 or 5 times ten minutes, at most six steps', () => {
  const minutes = (span) => timelineTicks(span, 20000).map((t) => t.minutes);
  assert.deepEqual(minutes(72000000), [0, 10, 20, 30, 40, 50, 60], 'an hour');
  assert.deepEqual(minutes(20000 * 60 * 3), [0, 1, 2, 3]);
  assert.deepEqual(minutes(20000 * 60 * 7), [0, 2, 4, 6]);
  assert.deepEqual(minutes(20000 * 60 * 130), [0, 50, 100]);
  assert.deepEqual(minutes(1e9), [0, 200, 400, 600, 800]);
  assert.deepEqual(timelineTicks(72000000, 20000).slice(0, 2),
    [{ frame: 0, minutes: 0 }, { frame: 12000000, minutes: 10 }]);
});
