// The page as a place to watch, explore and share, in a headless browser under the site's strict
// policy: the notice before the first start and its button for those who ask for less motion, a
// held key, a still played on and paused, its steps and the timeline, each picture equal to the
// renderer's PNG, sharing, a phone's screen, no layout shift, a visit with no network, and no
// console error.
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';

import { browserSuite, canvasRgb, launch, linkFrame, pause, serve, snap, state, subPath,
  waitForState, watch } from './browser.mjs';
import { firstDifference, readPng, renderArgs, runRender, site, workFolder } from './common.mjs';
import { showTime } from '../../web/time.js';

const work = workFolder();
const suite = browserSuite(work);
const { open, watched } = suite;
const showSpeed = 20000;

function nativeStill(run) {
  const file = path.join(work, 'still.png');
  runRender([...renderArgs(run), '--png', file]);
  return readPng(file).rgb;
}

// The still on the page is frame `frames` of the seed: its address, its status line and its
// picture, which is the renderer's.
async function assertStill(page, seed, frames, what) {
  await waitForState(page, 'still');
  await page.waitForFunction((f) => new RegExp(`[#&]frame=${f}(&|$)`).test(location.hash),
    frames, { timeout: 20000, polling: 20 });
  const time = showTime(frames, showSpeed).replace('.', '\\.');
  assert.match(await page.textContent('#status'),
    new RegExp(`^Seed ${seed}, ${time} \\(frame ${frames}\\)[,.]`), what);
  assert.equal(firstDifference(nativeStill({ seed, frames }), await canvasRgb(page), 640), null,
    what);
}

// The row of the last pick at or before the frame, from the renderer's trace.
function rowAt(seed, frames) {
  const picks = runRender(['--seed', String(seed), '--frames', String(frames), '--trace'])
    .split('\n').filter((line) => line.startsWith('pick '));
  return Number(picks.at(-1).split(' ')[2]);
}

test('the notice beside the banner; a key or a tap starts the show', async () => {
  const page = await open('#seed=11');
  await waitForState(page, 'banner');
  await snap(page, 'banner-notice');
  assert.ok(await page.isVisible('#notice'));
  assert.match(await page.textContent('#notice'), /flashes and changes colour quickly/);
  assert.ok(await page.isHidden('#start'), 'no start button without a reduced-motion preference');
  assert.ok(await page.isHidden('#tap'), 'no word of tapping with a mouse');
  const notice = await page.locator('#notice').boundingBox();
  const picture = await page.locator('#screen').boundingBox();
  assert.ok(notice.y >= picture.y + picture.height, 'the notice beside the picture, not over it');
  await page.keyboard.press('KeyK');
  await waitForState(page, 'show');
  assert.ok(await page.isHidden('#notice'), 'the notice goes with the banner');
  await page.keyboard.press('KeyK');
  await waitForState(page, 'ended');
  await page.keyboard.press('KeyK');
  await waitForState(page, 'banner');
  assert.ok(await page.isVisible('#notice'));
  await page.click('#screen');
  await waitForState(page, 'show');
  await page.close();
});

test('with reduced motion asked for, a key, a tap or the notice\'s button starts it gentle',
  async () => {
    const page = await suite.context.newPage();
    watched.push(watch(page));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    for (const [i, start] of ['key', 'tap', 'button'].entries()) {
      await page.goto(`${suite.base}#seed=${12 + i}`);
      await waitForState(page, 'banner');
      if (start === 'key') await snap(page, 'banner-reduced-motion');
      assert.match(await page.textContent('#notice'), /asks for less motion, so it starts gentle/);
      assert.ok(await page.isVisible('#start'));
      if (start === 'key') await page.keyboard.press('KeyK');
      else if (start === 'tap') await page.click('#screen');
      else await page.click('#start');
      await waitForState(page, 'show');
      assert.match(await page.getAttribute('#moment', 'href'), /&gentle=1$/, start);
      await page.keyboard.press('KeyK');
      await waitForState(page, 'ended');
    }
    await page.close();
  });

test('a held key ends the show once and starts nothing new', async () => {
  const page = await open('#seed=5');
  await waitForState(page, 'banner');
  await page.keyboard.down('KeyH');
  await waitForState(page, 'show');
  for (let i = 0; i < 5; ++i) await page.keyboard.down('KeyH'); // the key's repeats
  await pause(300);
  assert.equal(await state(page), 'show', 'a repeat is no new key');
  await page.keyboard.up('KeyH');
  await page.keyboard.down('KeyH');
  await waitForState(page, 'ended');
  for (let i = 0; i < 5; ++i) await page.keyboard.down('KeyH');
  await pause(300);
  assert.equal(await state(page), 'ended', 'holding the key that ended it starts no new show');
  await page.keyboard.up('KeyH');
  assert.match(await page.getAttribute('#moment', 'href'), /^#seed=5&frame=\d+$/,
    'the link keeps its seed');
  await page.close();
});

test('a still plays on exactly as the show goes on, and pauses on a frame', async () => {
  const page = await open('#seed=4242&frame=100000');
  await assertStill(page, 4242, 100000, 'the link\'s still');
  await snap(page, 'still-controls');
  assert.ok(await page.isVisible('#play'));
  assert.ok(await page.isVisible('#timeline'));
  assert.ok(await page.isVisible('#share'));
  assert.equal(await page.inputValue('#timeline'), '100000');

  await page.keyboard.press('Space');
  await waitForState(page, 'play');
  await pause(400);
  assert.equal(await state(page), 'play', 'nothing ends a still');
  await page.keyboard.press('KeyQ');
  await pause(200);
  assert.equal(await state(page), 'play', 'a key that is no control does nothing');
  await page.keyboard.press('Space');
  await waitForState(page, 'still');
  const stopped = await linkFrame(page);
  assert.ok(stopped > 100000, `paused at ${stopped}`);
  await assertStill(page, 4242, stopped, 'the paused still');

  // The play button does the same as Space, for a touch screen.
  await page.click('#play');
  await waitForState(page, 'play');
  await pause(100);
  await page.click('#play');
  await waitForState(page, 'still');
  await assertStill(page, 4242, await linkFrame(page), 'paused by the button');
  // Space on the focused button is still one press, not a press and a click.
  await page.focus('#play');
  await page.keyboard.press('Space');
  await waitForState(page, 'play');
  await pause(200);
  assert.equal(await state(page), 'play', 'Space on the button');
  await page.keyboard.press('Space');
  await waitForState(page, 'still');
  await pause(200);
  assert.equal(await state(page), 'still', 'Space on the button, again');
  await page.close();
});

test('the status line names the pattern running there by the gallery\'s name', async () => {
  const names = await (async () => {
    const { loadCore } = await import('./common.mjs');
    const { core } = await loadCore();
    return Array.from({ length: 19 }, (_, row) => Buffer.from(new Uint8Array(core.memory.buffer,
      core.web_pattern_name(row), core.web_pattern_name_length(row))).toString('latin1'));
  })();
  assert.equal(names[4], 'lissajous');
  assert.equal(new Set(names).size, 19);
  const page = await open();
  for (const [seed, frames, forced] of [[4242, 100000], [9, 2345678], [7, 60000, 4]]) {
    const hash = `#seed=${seed}&frame=${frames}${forced === undefined ? '' : `&pattern=${forced}`}`;
    await page.goto(suite.base + hash);
    await waitForState(page, 'still');
    const row = forced ?? rowAt(seed, frames);
    assert.equal(await page.textContent('#status'),
      `Seed ${seed}, ${showTime(frames, showSpeed)} (frame ${frames}), pattern ${names[row]}.`,
      hash);
  }
  await page.close();
});

test('left and right step a second of the show, Home goes to its start', async () => {
  const page = await open('#seed=31&frame=500000');
  await assertStill(page, 31, 500000, 'the link\'s still');
  await page.keyboard.press('ArrowRight');
  await assertStill(page, 31, 500000 + showSpeed, 'a second on');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await assertStill(page, 31, 500000 - showSpeed, 'two seconds back');
  await page.keyboard.press('Home');
  await assertStill(page, 31, 0, 'the start');
  await page.keyboard.press('ArrowLeft');
  await assertStill(page, 31, 0, 'nothing before the start');
  await page.close();
});

test('the timeline shows exactly the frame it is set to', async () => {
  const page = await open('#seed=9&frame=1000');
  await assertStill(page, 9, 1000, 'the link\'s still');
  await pause(5000); // the worker's snapshots
  for (const frame of [71234567, 3000001, 40000000]) {
    const took = await page.evaluate((f) => new Promise((resolve) => {
      const begin = performance.now();
      const timeline = document.getElementById('timeline');
      timeline.value = String(f);
      timeline.dispatchEvent(new Event('input'));
      const wait = () => {
        if (location.hash.includes(`frame=${f}`)) resolve(performance.now() - begin);
        else requestAnimationFrame(wait);
      };
      wait();
    }), frame);
    // The seek's time is measured by make bench-web; here it is only reported.
    console.log(`# seek to frame ${frame}: ${took.toFixed(0)} ms`);
    await assertStill(page, 9, frame, `the timeline at ${frame}`);
  }
  // Playing, the timeline follows the show.
  await page.keyboard.press('Space');
  await waitForState(page, 'play');
  await pause(300);
  assert.ok(Number(await page.inputValue('#timeline')) > 40000000);
  await page.keyboard.press('Space');
  await assertStill(page, 9, Number(await page.inputValue('#timeline')), 'paused after a seek');
  await page.close();
});

test('explore opens the end of a show as a still', async () => {
  const page = await open('#seed=77');
  await waitForState(page, 'banner');
  await page.keyboard.press('KeyQ');
  await waitForState(page, 'show');
  await pause(400);
  await page.keyboard.press('KeyQ');
  await waitForState(page, 'ended');
  const ended = await canvasRgb(page);
  const frames = Number(/frame=(\d+)/.exec(await page.getAttribute('#moment', 'href'))[1]);
  // By keys alone: Tab goes to the button, which Enter presses.
  await page.keyboard.press('Tab');
  assert.equal(await state(page), 'ended', 'Tab starts no new show');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'explore');
  await page.keyboard.press('Enter');
  await assertStill(page, 77, frames, 'the end as a still');
  assert.equal(firstDifference(ended, await canvasRgb(page), 640), null, 'the picture that ended');
  await page.keyboard.press('Space');
  await waitForState(page, 'play');
  await pause(300);
  await page.keyboard.press('Space');
  const stopped = await linkFrame(page);
  assert.ok(stopped > frames);
  await assertStill(page, 77, stopped, 'played on from the end');
  await page.close();
});

test('share: the device\'s own sharing, else the link copied', async () => {
  await suite.context.grantPermissions(['clipboard-read', 'clipboard-write'],
    { origin: new URL(suite.base).origin });
  const page = await open('#seed=21&frame=4000');
  await waitForState(page, 'still');
  await page.evaluate(() => { delete Navigator.prototype.share; });
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('copied').classList.contains('shown'));
  assert.equal(await page.textContent('#copied'), 'copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
    `${suite.base}#seed=21&frame=4000`);
  await page.close();

  const phone = await suite.context.newPage();
  watched.push(watch(phone));
  await phone.addInitScript(() => {
    window.shared = [];
    Object.defineProperty(Navigator.prototype, 'share', {
      configurable: true,
      value: (data) => { window.shared.push(data.url); return Promise.resolve(); },
    });
  });
  await phone.goto(`${suite.base}#seed=22`);
  await waitForState(phone, 'banner');
  await phone.keyboard.press('KeyS');
  await waitForState(phone, 'show');
  await pause(200);
  await phone.keyboard.press('KeyS');
  await waitForState(phone, 'ended');
  await phone.click('#share');
  const [url] = await phone.evaluate(() => window.shared);
  assert.equal(url, new URL(await phone.getAttribute('#moment', 'href'), suite.base).href);
  assert.ok(await phone.evaluate(() => !document.getElementById('copied').classList.contains('shown')),
    'nothing copied');
  await phone.close();
});

// The layout shifts the page has seen so far, summed.
const shiftsSoFar = (page) => page.evaluate(() => new Promise((resolve) => {
  new PerformanceObserver((list, observer) => {
    observer.disconnect();
    resolve(list.getEntries().reduce((sum, e) => sum + e.value, 0));
  }).observe({ type: 'layout-shift', buffered: true });
  setTimeout(() => resolve(0), 500); // no entry at all
}));

test('no layout shift from load to the banner', async () => {
  const page = await open();
  await waitForState(page, 'banner');
  await pause(500);
  assert.equal(await shiftsSoFar(page), 0);
  await page.close();
});

test('a phone: the layout at 390x844 at 3x, started and ended by taps', async () => {
  const phone = await launch(path.join(work, 'phone'), {
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  // Everything inside the screen, nothing wider than it, every control at least 24x24.
  const assertFits = async (page, what) => {
    const faults = await page.evaluate(() => {
      const found = [];
      const { clientWidth, clientHeight, scrollWidth } = document.documentElement;
      if (scrollWidth > clientWidth) found.push(`the page is ${scrollWidth} px wide`);
      for (const e of document.querySelectorAll('body *')) {
        const box = e.getBoundingClientRect();
        if (box.width === 0 && box.height === 0) continue;
        if (box.left < 0 || box.right > clientWidth || box.top < 0 || box.bottom > clientHeight) {
          const { left, top, right, bottom } = box;
          found.push(`${e.tagName}#${e.id} at ${left},${top} to ${right},${bottom}`);
        }
        if (e.matches('button, a, input') && (box.width < 24 || box.height < 24)) {
          found.push(`${e.tagName}#${e.id} is ${box.width}x${box.height}`);
        }
      }
      return found;
    });
    assert.deepEqual(faults, [], what);
  };
  try {
    const page = await open('#seed=3', phone);
    await waitForState(page, 'banner');
    await pause(300);
    assert.equal(await shiftsSoFar(page), 0, 'no layout shift on a phone');
    assert.match(await page.innerText('#bar'), /Tap the picture to start it\./);
    await assertFits(page, 'the banner');
    await page.tap('#screen');
    await waitForState(page, 'show');
    await pause(1500); // past the dark start of this seed's show
    await page.tap('#screen');
    await waitForState(page, 'ended');
    assert.match(await page.textContent('#status'),
      /ended after \d+ frames\. A tap starts a new one\./);
    await assertFits(page, 'the end');
    await snap(page, 'phone-ended');
    await page.tap('#explore');
    await waitForState(page, 'still');
    await assertFits(page, 'a still');
    await page.tap('#play');
    await waitForState(page, 'play');
    await page.tap('#play');
    await waitForState(page, 'still');
    await page.goto(`${suite.base}#seed=65535&frame=300000&pattern=16`);
    await waitForState(page, 'still');
    await assertFits(page, 'a still with a long status line');
    await snap(page, 'phone-still');
    await page.close();
  } finally {
    await phone.close();
  }
});

test('installable, and after one visit the page loads again with no network', async () => {
  const own = await serve(site);
  const url = own.origin + subPath;
  const browser = await launch(path.join(work, 'offline'));
  try {
    const page = await browser.newPage();
    const seen = watch(page);
    await page.goto(`${url}#seed=8`);
    await waitForState(page, 'banner');
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cdp = await browser.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'installable');
    own.server.close();
    await page.goto(`${url}#seed=8&frame=250000`);
    await page.reload();
    await waitForState(page, 'still');
    assert.equal(firstDifference(nativeStill({ seed: 8, frames: 250000 }), await canvasRgb(page),
      640), null, 'the still, with no network');
    await page.keyboard.press('ArrowLeft');
    await waitForState(page, 'still');
    await page.waitForFunction(() => location.hash.includes('frame=230000'), null,
      { timeout: 20000 });
    assert.deepEqual(seen.errors, []);
  } finally {
    await browser.close();
    own.server.close();
  }
});

test('no console error under the strict policy', () => {
  for (const seen of watched) {
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.failed, []);
  }
});
