// The page as a first visitor meets it, in a headless browser: the banner's keys (Tab moves the
// focus to the notice's buttons, a key with Ctrl, Alt or Meta starts nothing), a bad link's ways
// on (a new show, a still of the link's seed), the timeline in the show's time (its ticks, the
// status line and the steps of its keys at 0, 1 s and 59:59.9), the full-screen button, the
// gentle way at the banner and on a still, and the flash count of the pictures the page shows,
// gentle and plain, and gentle in a window resized across the whole factor, each present drawing
// only the picture seen; the gentle button's look and keys and the choice kept; a phone's targets.
import assert from 'node:assert/strict';
import test from 'node:test';

import fs from 'node:fs';
import path from 'node:path';

import { browserSuite, canvasRgb, launch, pause, snap, state, waitForState, watch }
  from './browser.mjs';

import { bytesAt, firstDifference, loadCore, testWasm, workFolder } from './common.mjs';

const work = workFolder();
const suite = browserSuite(work);
const { open, watched } = suite;

const focused = (page) => page.evaluate(() => document.activeElement?.id ?? null);

test('at the banner Tab moves the focus; a key with Ctrl, Alt or Meta starts nothing', async () => {
  const page = await suite.context.newPage();
  watched.push(watch(page));
  await page.emulateMedia({ reducedMotion: 'reduce' }); // the notice's start button is shown
  await page.goto(`${suite.base}#seed=4`);
  await waitForState(page, 'banner');
  await page.keyboard.press('Tab');
  await pause(200);
  assert.equal(await state(page), 'banner', 'Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#notice') !== null), true,
    'the focus on the notice');
  await page.keyboard.press('Shift+Tab');
  await pause(100);
  assert.equal(await state(page), 'banner', 'Shift+Tab');
  await page.close();

  const plain = await open('#seed=4');
  await waitForState(plain, 'banner');
  for (const key of ['Control+KeyR', 'Alt+KeyD', 'Meta+KeyA', 'Control+Shift+KeyI', 'Tab',
    'Shift+Tab', 'Control', 'Alt', 'Meta']) {
    await plain.keyboard.press(key);
    await pause(100);
    assert.equal(await state(plain), 'banner', key);
  }
  await plain.keyboard.press('Shift+KeyA'); // a capital letter is a key like any other
  await waitForState(plain, 'show');
  await plain.keyboard.press('Control+KeyC'); // any key ends the show
  await waitForState(plain, 'ended');
  await plain.close();
});

test('a bad link: its line, a focused button that starts a show, a still of its seed', async () => {
  const page = await open('#seed=5&frame=abc');
  await waitForState(page, 'error');
  await snap(page, 'bad-link');
  assert.equal(await page.textContent('#message'),
    "frame: 'abc' is not a number from 0 to 1728000000.");
  assert.equal(await focused(page), 'start-show');
  assert.equal(await page.textContent('#start-show'), 'Start a show');
  assert.equal(await page.getAttribute('#seed-still', 'href'), '#seed=5&frame=1200000');
  assert.ok(await page.isVisible('#seed-still'));
  const message = await page.locator('#message').boundingBox();
  const wayOn = await page.locator('#way-on').boundingBox();
  assert.ok(wayOn.y >= message.y + message.height, 'below the line');
  await page.keyboard.press('Enter');
  await waitForState(page, 'banner');
  assert.equal(await page.evaluate(() => location.hash), '#seed=5', 'a show of the link\'s seed');
  assert.ok(await page.isHidden('#message'));
  assert.ok(await page.isHidden('#way-on'));
  assert.ok(await page.isVisible('#screen'));

  await page.goto(`${suite.base}#seed=6&frame=300&pattern=99`);
  await waitForState(page, 'error');
  assert.equal(await page.getAttribute('#seed-still', 'href'), '#seed=6&frame=300',
    'the link\'s own frame');
  await page.click('#seed-still');
  await waitForState(page, 'still');
  assert.match(await page.textContent('#status'), /^Seed 6, 0:00\.0 \(frame 300\)/);

  await page.goto(`${suite.base}#seed=abc`);
  await waitForState(page, 'error');
  assert.ok(await page.isHidden('#seed-still'), 'no seed, no still');
  await page.click('#start-show');
  await waitForState(page, 'banner');
  assert.equal(await page.evaluate(() => location.hash), '', 'a show of the clock\'s seed');
  await page.close();
});

test('the timeline in the show\'s time: ticks, status, steps at 0, 1 s and 59:59.9', async () => {
  const page = await open('#seed=9&frame=0');
  await waitForState(page, 'still');
  const ticks = await page.$$eval('#ticks > span', (spans) => spans.map((s) => s.textContent));
  assert.deepEqual(ticks, ['0', '10', '20', '30', '40', '50', '60 min'], 'minutes of an hour');
  const places = await page.$$eval('#ticks > span', (spans) => spans.map((s) => s.style.left));
  assert.equal(places[3], '50%');
  const status = () => page.textContent('#status');
  const valueText = () => page.getAttribute('#timeline', 'aria-valuetext');
  assert.match(await status(), /^Seed 9, 0:00\.0 \(frame 0\)\.$/);
  assert.equal(await valueText(), '0:00.0, frame 0');

  await page.focus('#timeline');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => location.hash.endsWith('frame=20000'));
  assert.match(await status(), /^Seed 9, 0:01\.0 \(frame 20000\), pattern [a-z-]+\.$/);
  assert.equal(await valueText(), '0:01.0, frame 20000');
  assert.equal(await page.inputValue('#timeline'), '20000');
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => location.hash.endsWith('frame=40000'));
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => location.hash.endsWith('frame=0'));
  await page.keyboard.press('PageUp');
  await page.waitForFunction(() => location.hash.endsWith('frame=1200000'));
  assert.match(await status(), /^Seed 9, 1:00\.0 \(frame 1200000\)/);
  // The picture is an image in the page's main part, named by its moment; the link by what it is.
  assert.equal(await page.getByRole('main').getByRole('img',
    { name: /^The show's picture: Seed 9, 1:00\.0 \(frame 1200000\), pattern [a-z-]+$/ }).count(), 1);
  assert.equal(await page.getByRole('link', { name: 'link to this moment of the show' }).count(), 1);
  await page.keyboard.press('End');
  await page.waitForFunction(() => location.hash.endsWith('frame=72000000'), null,
    { timeout: 20000 });
  assert.match(await status(), /^Seed 9, 1:00:00\.0 \(frame 72000000\)/);
  await page.keyboard.press('Home');
  await page.waitForFunction(() => location.hash.endsWith('frame=0'));
  await snap(page, 'still-timeline');

  await page.goto(`${suite.base}#seed=9&frame=71998000`);
  await waitForState(page, 'still');
  assert.match(await status(), /^Seed 9, 59:59\.9 \(frame 71998000\), pattern [a-z-]+\.$/);
  assert.equal(await valueText(), '59:59.9, frame 71998000');
  await page.focus('#timeline');
  await page.keyboard.press('PageDown');
  await page.waitForFunction(() => location.hash.endsWith('frame=70798000'), null,
    { timeout: 20000 });
  assert.match(await status(), /^Seed 9, 58:59\.9 \(frame 70798000\)/);
  await page.close();
});

test('full screen from the button on a still and at the end', async () => {
  const page = await open('#seed=3&frame=5000');
  await waitForState(page, 'still');
  assert.ok(await page.isVisible('#fullscreen'));
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  // The button says so once the browser has told the page (fullscreenchange comes after).
  await page.waitForFunction(
    () => document.getElementById('fullscreen').getAttribute('aria-pressed') === 'true', null,
    { timeout: 5000 });
  assert.equal(await state(page), 'still');
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });

  await page.goto(`${suite.base}#seed=3`);
  await waitForState(page, 'banner');
  assert.ok(await page.isHidden('#fullscreen'), 'not at the banner');
  await page.keyboard.press('KeyA');
  await waitForState(page, 'show');
  assert.ok(await page.isHidden('#fullscreen'), 'not during the show');
  await page.evaluate(() => document.exitFullscreen().catch(() => {}));
  await pause(600); // past the Escape's grace
  await page.keyboard.press('KeyA');
  await waitForState(page, 'ended');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  assert.equal(await state(page), 'ended', 'the button starts no new show');
  await page.close();

  // Where the browser cannot, there is no button.
  const without = await suite.context.newPage();
  await without.addInitScript(() => {
    Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
  });
  await without.goto(`${suite.base}#seed=3&frame=5000`);
  await waitForState(without, 'still');
  assert.ok(await without.isHidden('#fullscreen'));
  await without.close();
});

test('the gentle way: at the banner, on a still, by the device\'s wish and the link', async () => {
  const pressed = (page) => page.getAttribute('#gentle', 'aria-pressed');
  const page = await open('#seed=4');
  await waitForState(page, 'banner');
  assert.match(await page.textContent('#notice'), /flashes.*Gentle presents it calmer/);
  assert.ok(await page.isVisible('#notice #gentle'), 'on the notice\'s line');
  assert.equal(await pressed(page), 'false');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'gentle', 'Tab goes to it');
  await page.keyboard.press('Enter');
  await pause(100);
  assert.equal(await state(page), 'banner', 'its key is its own');
  assert.equal(await pressed(page), 'true');
  await page.keyboard.press('KeyG');
  await waitForState(page, 'show');
  assert.ok(await page.isHidden('#gentle'), 'not during the show');
  assert.match(await page.getAttribute('#moment', 'href'), /^#seed=4&frame=\d+&gentle=1$/,
    'the moment\'s link keeps it');
  await page.keyboard.press('KeyG');
  await waitForState(page, 'ended');

  // On a still: among its controls, in its address and its shared link; its picture settles to
  // the gentle picture of the still, as the core presents it.
  await page.goto(`${suite.base}#seed=7&frame=5000&gentle=1`);
  await waitForState(page, 'still');
  const { core, page: show } = await loadCore();
  core.web_begin_run(show, 7, -1);
  core.web_run(show, 5000);
  core.web_set_gentle(show, 1);
  core.web_present(show, 0);
  const gentle = bytesAt(core, core.web_present(show, 10), 640 * 480 * 4);
  const expected = new Uint8Array(640 * 480 * 3);
  for (let i = 0; i < 640 * 480; ++i) expected.set(gentle.subarray(i * 4, i * 4 + 3), i * 3);
  await pause(1000 * core.web_gentle_settle_seconds() + 300);
  assert.equal(firstDifference(expected, await canvasRgb(page), 640), null, 'the gentle still');
  assert.ok(await page.isVisible('#controls #gentle'), 'among the still\'s controls');
  assert.equal(await pressed(page), 'true');
  assert.equal(await page.evaluate(() => location.hash), '#seed=7&frame=5000&gentle=1');
  await page.click('#gentle');
  assert.equal(await pressed(page), 'false');
  assert.equal(await page.evaluate(() => location.hash), '#seed=7&frame=5000');
  await page.click('#gentle');
  await suite.context.grantPermissions(['clipboard-read', 'clipboard-write'],
    { origin: new URL(suite.base).origin });
  await page.evaluate(() => { delete Navigator.prototype.share; });
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('copied').classList.contains('shown'));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
    `${suite.base}#seed=7&frame=5000&gentle=1`, 'Share keeps it');
  await page.close();

  // A device that asks for less motion starts the show gentle, and its start button says so.
  const calm = await suite.context.newPage();
  watched.push(watch(calm));
  await calm.emulateMedia({ reducedMotion: 'reduce' });
  await calm.goto(`${suite.base}#seed=4`);
  await waitForState(calm, 'banner');
  await snap(calm, 'banner-gentle');
  assert.equal(await pressed(calm), 'true');
  assert.equal(await calm.textContent('#start'), 'Start the gentle show');
  await calm.click('#gentle');
  assert.equal(await calm.textContent('#start'), 'Start the show');
  await calm.click('#gentle');
  await calm.click('#start');
  await waitForState(calm, 'show');
  assert.match(await calm.getAttribute('#moment', 'href'), /&gentle=1$/);
  await calm.close();
});

// WCAG's contrast ratio of two CSS colours rgb(r, g, b).
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [lo, hi] = [luminance(a), luminance(b)].sort((x, y) => x - y);
  return (hi + 0.05) / (lo + 0.05);
}

test('the gentle button: pressed looks pressed; Space and Enter toggle it; a key starts', async () => {
  const page = await open('#seed=4&gentle=0');
  await waitForState(page, 'banner');
  const look = () => page.$eval('#gentle', (button) => {
    const style = getComputedStyle(button);
    return { pressed: button.getAttribute('aria-pressed'), border: style.borderTopColor,
      background: style.backgroundColor };
  });
  const off = await look();
  await page.click('#gentle');
  await page.mouse.move(0, 0); // not hovered
  const on = await look();
  assert.deepEqual([off.pressed, on.pressed], ['false', 'true']);
  const most = Math.max(contrast(off.border, on.border), contrast(off.background, on.background));
  assert.ok(most >= 3, `pressed ${JSON.stringify(on)}, not ${JSON.stringify(off)}: ${most}`);
  for (const [key, pressed] of [['Space', 'false'], ['Enter', 'true'], ['Space', 'false'],
    ['Space', 'true']]) {
    await page.keyboard.press(key);
    assert.equal((await look()).pressed, pressed, key);
    assert.equal(await state(page), 'banner', key);
  }
  await page.keyboard.press('KeyG');
  await waitForState(page, 'show');
  assert.match(await page.getAttribute('#moment', 'href'), /&gentle=1$/);
  await page.keyboard.press('KeyG');
  await waitForState(page, 'ended');
  await page.close();
});

test('the gentle choice is kept for the next visit, and a link\'s gentle wins', async () => {
  const context = await launch(path.join(work, 'kept'));
  try {
    const pressedAt = async (hash) => {
      const page = await suite.open(hash, context);
      await waitForState(page, 'banner');
      const pressed = await page.getAttribute('#gentle', 'aria-pressed');
      return { page, pressed };
    };
    let { page, pressed } = await pressedAt('#seed=4');
    assert.equal(pressed, 'false', 'nothing kept');
    await page.click('#gentle');
    await page.close();
    for (const [hash, want] of [['#seed=4', 'true'], ['#seed=4&gentle=0', 'false'],
      ['#seed=4&gentle=1', 'true']]) {
      ({ page, pressed } = await pressedAt(hash));
      assert.equal(pressed, want, hash);
      await page.close();
    }
    ({ page } = await pressedAt('#seed=4&gentle=1'));
    await page.click('#gentle'); // kept off
    await page.close();
    for (const [hash, want] of [['#seed=4', 'false'], ['#seed=4&gentle=1', 'true']]) {
      ({ page, pressed } = await pressedAt(hash));
      assert.equal(pressed, want, `${hash}, kept off`);
      await page.close();
    }
  } finally {
    await context.close();
  }
});

test('every control at least 44 CSS px each way on a phone', async () => {
  const context = await launch(path.join(work, 'phone'), { viewport: { width: 390, height: 844 },
    deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  try {
    for (const hash of ['#seed=3', '#seed=3&frame=5000']) {
      const page = await suite.open(hash, context);
      await waitForState(page, hash.includes('frame') ? 'still' : 'banner');
      assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), true);
      const small = await page.$$eval('#bar button, #bar a, #bar input', (controls) => controls
        .filter((c) => c.getClientRects().length > 0)
        .map((c) => ({ id: c.id, box: c.getBoundingClientRect() }))
        .filter(({ box }) => box.width < 44 || box.height < 44)
        .map(({ id, box }) => `${id}: ${box.width}x${box.height}`));
      assert.deepEqual(small, [], hash);
      await page.close();
    }
  } finally {
    await context.close();
  }
});

// The flashes of the pictures the page shows over `seconds`, sampled at every animation frame
// (the canvas, or the picture scaled over it, taken back to 640x480), counted at the display's
// rate, as it measures in the page, by the analyser of the test build of the module; and how many
// of the samples were of a scaled picture.
async function flashesOf(page, seconds) {
  const bytes = fs.readFileSync(testWasm).toString('base64');
  return page.evaluate(async ({ bytes: text, seconds: span }) => {
    const raw = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const { instance } = await WebAssembly.instantiate(raw, {});
    const t = instance.exports;
    t._initialize();
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const start = await frame();
    let counted = 0;
    let now = start;
    while (now - start < 500) {
      now = await frame();
      ++counted;
    }
    const fps = Math.round((counted * 1000) / (now - start));
    const flashes = t.web_flash_create(640, 480, fps);
    const screen = document.getElementById('screen');
    const back = new OffscreenCanvas(640, 480).getContext('2d', { willReadFrequently: true });
    const first = now;
    let frames = 0;
    let scaled = 0;
    while (now - first < span * 1000) {
      now = await frame();
      const shown = ['fitted', 'gpu'].map((id) => document.getElementById(id))
        .find((canvas) => !canvas.hidden);
      if (shown) {
        back.drawImage(shown, 0, 0, 640, 480);
        ++scaled;
      }
      const { data } = (shown ? back : screen.getContext('2d')).getImageData(0, 0, 640, 480);
      new Uint8Array(t.memory.buffer, t.web_flash_frame(flashes), data.length).set(data);
      t.web_flash_add(flashes);
      ++frames;
    }
    return { fps, rate: (frames * 1000) / (now - first), frames, scaled,
      pass: t.web_flash_pass(flashes) === 1,
      worst: [0, 1, 2, 3].map((channel) => t.web_flash_worst(flashes, channel) / 2) };
  }, { bytes, seconds });
}

test('the pictures at the display\'s rate: gentle passes the flash count, plain fails', async () => {
  for (const gentle of [true, false]) {
    const page = await open(`#seed=3&gentle=${gentle ? 1 : 0}`);
    await waitForState(page, 'banner');
    await page.keyboard.press('KeyF');
    await waitForState(page, 'show');
    const seen = await flashesOf(page, 6);
    const what = `${gentle ? 'gentle' : 'plain'}: ${JSON.stringify(seen)}`;
    console.log(`# ${what}`);
    // Pictures missed would make the count's windows longer than a second.
    assert.ok(seen.fps >= 20 && Math.abs(seen.rate - seen.fps) < 0.3 * seen.fps, what);
    assert.equal(seen.pass, gentle, what);
    await page.keyboard.press('KeyF');
    await waitForState(page, 'ended');
    await page.close();
  }
});

test('the gentle show in a window resized across the whole factor stays within 1.5 flashes',
  async () => {
    const page = await open('#seed=9745&gentle=1');
    await page.setViewportSize({ width: 700, height: 525 });
    await waitForState(page, 'banner');
    await page.keyboard.press('KeyF');
    await waitForState(page, 'show');
    const seconds = 12;
    const seen = flashesOf(page, seconds);
    // Scaled by area for `scaled` ms of every `period` ms, else at a whole factor; two rhythms.
    const end = Date.now() + 500 + seconds * 1000;
    for (const [scaled, period, until] of [[100, 300, end - (seconds * 1000) / 2], [200, 600, end]]) {
      while (Date.now() < until) {
        await page.setViewportSize({ width: 800, height: 640 });
        await pause(scaled);
        await page.setViewportSize({ width: 700, height: 525 });
        await pause(period - scaled);
      }
    }
    const result = await seen;
    const what = JSON.stringify(result);
    console.log(`# resized: ${what}`);
    assert.ok(result.scaled > result.frames / 10 && result.scaled < result.frames * 0.9,
      `both fits shown: ${what}`);
    // A rate above the one counted at would spread the count's second over less than a second.
    assert.ok(result.fps >= 20 && result.rate < 1.3 * result.fps, what);
    assert.ok(result.pass, what);
    assert.ok(result.worst.every((flashes) => flashes <= 1.5), what);
    await page.keyboard.press('KeyF');
    await waitForState(page, 'ended');
    await page.close();
  });

test('each present draws the picture seen: the covered canvas not while it is scaled', async () => {
  const page = await open('#seed=5&gentle=1');
  await waitForState(page, 'banner');
  await page.keyboard.press('KeyC');
  await waitForState(page, 'show');
  // The view's draws over 30 animation frames, once the window's new size is laid out.
  const draws = () => page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    await frame();
    await frame();
    const { view } = window.octascopeTest;
    const counts = { canvas: 0, fitted: 0 };
    for (const [name, method] of [['canvas', 'drawCanvas'], ['fitted', 'drawFitted']]) {
      const draw = view[method];
      view[method] = (...args) => {
        ++counts[name];
        return draw.apply(view, args);
      };
    }
    for (let i = 0; i < 30; ++i) await frame();
    delete view.drawCanvas;
    delete view.drawFitted;
    return counts;
  });
  for (const [width, height, scaled] of [[800, 640, true], [700, 525, false], [800, 640, true]]) {
    await page.setViewportSize({ width, height });
    const counts = await draws();
    const what = `${width}x${height}: ${JSON.stringify(counts)}`;
    assert.equal(scaled ? counts.canvas : counts.fitted, 0, what);
    assert.ok((scaled ? counts.fitted : counts.canvas) >= 25, what);
  }
  await page.keyboard.press('KeyC');
  await waitForState(page, 'ended');
  await page.close();
});

test('no console error under the strict policy', () => {
  for (const seen of watched) {
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.failed, []);
  }
});
