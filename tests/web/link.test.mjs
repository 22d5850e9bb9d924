// The page's link grammar (web/link.js), imported as the page imports it: what each link gives,
// the one line for each kind of bad link, a moment's link read back as it was written, and parts
// of a link cut for echoing by code points.
import assert from 'node:assert/strict';
import test from 'node:test';

import { patternNames } from '../../web/core.js';
import { cut, formatLink, parseLink, shownLength } from '../../web/link.js';
import { loadCore } from './common.mjs';

const limits = { seed: 65535, frame: Number.MAX_SAFE_INTEGER, pattern: 18 };
const fields = (seed, frame = null, pattern = null, gentle = null) =>
  ({ seed, frame, pattern, gentle });

test('links and what they give', () => {
  const cases = [
    ['', fields(null)],
    ['#', fields(null)],
    ['#seed=0', fields(0)],
    ['#seed=65535', fields(65535)],
    ['#seed=00042', fields(42)],
    ['#frame=10&seed=3', fields(3, 10)],
    ['#seed=3&frame=9007199254740991&pattern=18', fields(3, Number.MAX_SAFE_INTEGER, 18)],
    ['#seed=3&frame=0&pattern=0', fields(3, 0, 0)],
    ['#seed=3&gentle=1', fields(3, null, null, true)],
    ['#seed=3&gentle=0', fields(3, null, null, false)],
    ['#gentle=1&seed=3&frame=5&pattern=2', fields(3, 5, 2, true)],
    ['#seed=3&pattern=2', fields(3, null, 2)],
  ];
  for (const [hash, want] of cases) assert.deepEqual(parseLink(hash, limits), want, hash);
});

test('a bad link: one line that says what is wrong', () => {
  const cases = [
    ['#seed=abc', "seed: 'abc' is not a number from 0 to 65535."],
    ['#seed=65536', "seed: '65536' is not a number from 0 to 65535."],
    ['#seed=', "seed: '' is not a number from 0 to 65535."],
    ['#seed', "seed: '' is not a number from 0 to 65535."],
    ['#seed=1&frame=9007199254740992', "frame: '9007199254740992' is not a number from 0 to " +
      '9007199254740991.'],
    ['#seed=1&frame=12345678901234567', "frame: '12345678901234567' is not a number from 0 to " +
      '9007199254740991.'],
    ['#seed=1&frame=1e3', "frame: '1e3' is not a number from 0 to 9007199254740991."],
    ['#seed=1&frame=10&pattern=19', "pattern: '19' is not a number from 0 to 18."],
    ['#frame=10', 'The link needs a seed: #seed=S.'],
    ['#seed=1&speed=2', "The link names 'speed'; it takes seed, frame, pattern and gentle."],
    ['#seed=1&seed=2', 'The link gives seed twice.'],
    ['#__proto__=1', "The link names '__proto__'; it takes seed, frame, pattern and gentle."],
    ['#toString', "The link names 'toString'; it takes seed, frame, pattern and gentle."],
    ['#seed=1&gentle=2', "gentle: '2' is not a number from 0 to 1."],
    ['#seed=1&gentle', "gentle: '' is not a number from 0 to 1."],
    ['#seed=1&gentle=1&gentle=1', 'The link gives gentle twice.'],
    ['#gentle=1', 'The link needs a seed: #seed=S.'],
    // An escape is read as it is written, and echoed so.
    ['#seed=%31', "seed: '%31' is not a number from 0 to 65535."],
    ['#se%65d=1', "The link names 'se%65d'; it takes seed, frame, pattern and gentle."],
  ];
  for (const [hash, error] of cases) assert.equal(parseLink(hash, limits).error, error, hash);
  // The limits are the caller's.
  assert.equal(parseLink('#seed=300', { ...limits, seed: 255 }).error,
    "seed: '300' is not a number from 0 to 255.");
});

test('a pattern by its name, as the core names the rows, and a slip\'s likely name', async () => {
  const { core, page } = await loadCore();
  const named = { ...limits, names: patternNames(core, page) };
  const square = named.names.row('square-spiral');
  assert.ok(Number.isInteger(square), 'the core knows the name');
  const cases = [
    ['#seed=1&frame=5&pattern=square-spiral', fields(1, 5, square)],
    ['#seed=1&frame=5&pattern=7', fields(1, 5, 7)],
    ['#seed=1&frame=5&pattern=squre-spiral', "pattern: 'squre-spiral' is neither a row from 0 to " +
      "18 nor a pattern's name; did you mean square-spiral?"],
    ['#seed=1&frame=5&pattern=square', "pattern: 'square' is neither a row from 0 to 18 nor a " +
      "pattern's name; did you mean square-spiral?"],
    ['#seed=1&frame=5&pattern=qqqq', "pattern: 'qqqq' is neither a row from 0 to 18 nor a " +
      "pattern's name."],
    [`#seed=1&frame=5&pattern=${'s'.repeat(100)}`, `pattern: '${'s'.repeat(40)}…' is neither a ` +
      "row from 0 to 18 nor a pattern's name."],
    ['#seed=1&frame=5&pattern=19', "pattern: '19' is not a number from 0 to 18."],
    ['#seed=1&pattern=square-spiral', fields(1, null, square)],
  ];
  for (const [hash, want] of cases) {
    const got = parseLink(hash, named);
    assert.deepEqual(typeof want === 'string' ? got.error : got, want, hash);
  }
});

test('a bad link: the seed and frame it gave well, for a way on', () => {
  const cases = [
    ['#seed=5&frame=abc', 5, null],
    ['#frame=abc&seed=5', 5, null],
    ['#seed=5&frame=10&pattern=19', 5, 10],
    ['#speed=2&seed=7&frame=3', 7, 3],
    ['#seed=5&seed=6', 5, null],
    ['#seed=abc&frame=10', null, 10],
    ['#seed=1&pattern=3&gentle=2', 1, null],
    ['#frame=10', null, 10],
  ];
  for (const [hash, seed, frame] of cases) {
    const { error, ...good } = parseLink(hash, limits);
    assert.ok(error, hash);
    assert.deepEqual(good, { seed, frame }, hash);
  }
});

test('a moment\'s link reads back as the moment', () => {
  for (const moment of [fields(0, 0), fields(65535, Number.MAX_SAFE_INTEGER, 18), fields(7),
    fields(12, 345), fields(12, 345, null, true), fields(7, null, null, true),
    fields(1, 2, 3, true)]) {
    assert.deepEqual(parseLink(formatLink(moment), limits), moment, formatLink(moment));
  }
  assert.equal(formatLink(fields(77, 1000)), '#seed=77&frame=1000');
  assert.equal(formatLink(fields(7, 60000, 4)), '#seed=7&frame=60000&pattern=4');
  assert.equal(formatLink(fields(7, 60000, 4, true)), '#seed=7&frame=60000&pattern=4&gentle=1');
});

test('a part of a link is cut for echoing by whole code points', () => {
  assert.equal(cut('9'.repeat(shownLength)), '9'.repeat(shownLength));
  assert.equal(cut('9'.repeat(shownLength + 1)), `${'9'.repeat(shownLength)}…`);
  const rainbow = '\u{1F308}';
  assert.equal(cut(rainbow.repeat(shownLength + 5)), `${rainbow.repeat(shownLength)}…`);
  assert.equal(cut(''), '');
});
