// The page's moment (web/moment.js), imported as the page imports it: its changes as events, its
// link read back by the link grammar, and the words the page shows of it.
import assert from 'node:assert/strict';
import test from 'node:test';

import { parseLink } from '../../web/link.js';
import { Moment, pictureLabel, stillStatus } from '../../web/moment.js';

const speed = 20000;
const limits = { seed: 65535, frame: Number.MAX_SAFE_INTEGER, pattern: 18 };

test('a change lists the fields that changed; none, no event', () => {
  const moment = new Moment();
  const seen = [];
  moment.addEventListener('change', ({ detail }) => seen.push(detail));
  moment.update({ state: 'still', seed: 9, frames: 0 });
  moment.update({ seed: 9, frames: 20000 });
  moment.update({ frames: 20000 });
  assert.deepEqual(seen, [['state', 'seed'], ['frames']]);
  const run = moment.begin();
  assert.ok(moment.current(run));
  moment.begin();
  assert.ok(!moment.current(run), 'a later start supersedes it');
});

test('its link is the moment, as the link grammar reads it back', () => {
  const moment = new Moment();
  for (const fields of [{ seed: 7, frames: 60000, pattern: 4, gentle: true },
    { seed: 0, frames: 0, pattern: null, gentle: false }]) {
    moment.update(fields);
    const back = parseLink(moment.link, limits);
    assert.deepEqual([back.seed, back.frame, back.pattern, back.gentle === true],
      [fields.seed, fields.frames, fields.pattern, fields.gentle], moment.link);
  }
});

test('the status line and the picture\'s label say the moment', () => {
  const moment = new Moment();
  moment.update({ state: 'drawing', seed: 9, drawn: { done: 1048576, of: 71998000 } });
  assert.equal(stillStatus(moment, speed, null), 'Drawing frame 1,048,576 of 71,998,000…');
  assert.equal(pictureLabel(moment, speed, null), 'The show');
  moment.update({ state: 'still', frames: 71998000, drawn: null });
  assert.equal(stillStatus(moment, speed, 'dots'),
    'Seed 9, 59:59.9 (frame 71998000), pattern dots.');
  assert.equal(pictureLabel(moment, speed, 'dots'),
    'The show\'s picture: Seed 9, 59:59.9 (frame 71998000), pattern dots');
  moment.update({ state: 'show', frames: 0, gentle: true });
  assert.equal(pictureLabel(moment, speed, null), 'The show\'s picture, gentle: Seed 9, 0:00.0 ' +
    '(frame 0)');
  moment.update({ state: 'banner' });
  assert.equal(pictureLabel(moment, speed, null), 'The show\'s banner, gentle');
});
