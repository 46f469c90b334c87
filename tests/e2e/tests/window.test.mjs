// The window "main": hidden at start, shown by the page or by the 3-second fallback, 1280 x 800
// for the page with a 900 x 600 minimum, and dark (#111217) before anything is painted.
import test from 'node:test';
import assert from 'node:assert/strict';
import { withApp, sleep, visibleWindows, xprop, pixelAt } from '../lib/harness.mjs';

test('the window starts hidden and the fallback shows it after about 3 s', async (t) => {
  // This run ignores the page's own showWindow, so only the fallback can show the window.
  // Nothing connects to the page meanwhile: the control socket alone watches the window.
  await withApp(t, { ignoreShow: true, connect: false }, async (app) => {
    const samples = [];
    let shown = null;
    while (Date.now() - app.startedAt < 10000 && !shown) {
      try {
        const w = await app.ctl({ op: 'window' });
        const at = Date.now() - app.startedAt;
        samples.push({ at, visible: w.visible, mapped: (await visibleWindows()).length > 0 });
        if (w.visible) shown = at;
      } catch { /* the window does not exist yet */ }
      await sleep(50);
    }
    assert.ok(samples.length > 5, 'the window existed, hidden, before it was shown');
    assert.ok(samples.filter((s) => !s.visible).every((s) => !s.mapped), 'nothing on screen while hidden');
    assert.ok(shown !== null && shown >= 2900 && shown < 6000, `shown after ${shown} ms`);
    assert.equal((await visibleWindows()).length, 1);
  });
});

test('the page shows the window once its fonts are ready, at 1280 x 800, never below 900 x 600', async (t) => {
  await withApp(t, {}, async (app) => {
    const w = await app.waitUntilVisible(2900);
    assert.ok(Date.now() - app.startedAt < 2900, 'shown by the page, not by the fallback');
    const inner = await app.page.evaluate(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(inner, [1280, 800]);
    assert.deepEqual([w.viewWidth, w.viewHeight], [1280, 800]);
    const hints = await xprop(w.winId, 'WM_NORMAL_HINTS');
    const m = hints.match(/minimum size: (\d+) by (\d+)/);
    assert.ok(m, hints);
    assert.equal(Number(m[1]), 900);
    assert.equal(Number(m[2]), 600 + w.viewY, 'the minimum leaves the page 900 x 600 below the menu bar');
    assert.equal(await app.page.title(), 'Vandrelico');
    assert.equal((await visibleWindows('^Vandrelico$')).length, 1);
  });
});

test('the first pixel on screen is #111217', async (t) => {
  await withApp(t, {}, async (app) => {
    // Sample as soon as the window is mapped, before waiting for anything else.
    for (;;) {
      if ((await visibleWindows()).length) break;
      await sleep(5);
    }
    // Until the program paints, X shows the window's unset contents (black): the first colour
    // painted is the one that counts. It is the window's own #111217 until the page presents its
    // first frame; a sample that comes later already sees the page's outer background, so the
    // colours the window, the view and the page are filled with before that frame are read too.
    let early = '#000000';
    const deadline = Date.now() + 3000;
    while (early === '#000000' && Date.now() < deadline) early = await pixelAt(2, 40);
    const w = await app.ctl({ op: 'window' });
    assert.ok(['#111217', '#07080a'].includes(early), `the first colour on screen was ${early}`);
    assert.deepEqual([w.background, w.viewBackground, w.pageBackground], ['#111217', '#111217', '#111217']);
    assert.equal(await pixelAt(w.viewX + w.viewWidth - 3, w.viewY + w.viewHeight - 3), '#111217');
    assert.equal(await pixelAt(1, 1), '#111217', 'the menu bar is dark as well');
  });
});
