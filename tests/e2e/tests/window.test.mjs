// The window "main": hidden at start, shown by the page or by the 3-second fallback, 1280 x 800
// for the page with a 900 x 600 minimum, and dark (#111217) before anything is painted.
import test from 'node:test';
import assert from 'node:assert/strict';
import { withApp, sleep, visibleWindows, xprop, pixelsAt } from '../lib/harness.mjs';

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
    const w = await app.ctl({ op: 'window' });
    // What the window, the view and the page are filled with until the page presents its first frame.
    assert.deepEqual([w.background, w.viewBackground, w.pageBackground], ['#111217', '#111217', '#111217']);
    const points = {
      menu: [1, 1],
      top: [w.viewX + 2, w.viewY + 21],
      corner: [w.viewX + w.viewWidth - 3, w.viewY + w.viewHeight - 3],
    };
    const names = Object.keys(points);
    // Each colour each point shows, in order, every point read from the same capture. Until the
    // program paints, X shows the window's unset contents (black).
    const seen = Object.fromEntries(names.map((k) => [k, []]));
    const sample = async () => {
      const colours = await pixelsAt(Object.values(points));
      names.forEach((k, i) => {
        if (seen[k].at(-1) !== colours[i]) seen[k].push(colours[i]);
      });
    };
    const poll = async (done, ms) => {
      const deadline = Date.now() + ms;
      do await sample();
      while (!done() && Date.now() < deadline);
    };
    await poll(() => names.every((k) => seen[k].at(-1) !== '#000000'), 5000);

    // Whether a capture comes before or after the page's first frame is the machine's timing: each
    // point shows the window's #111217 until that frame, then the colour the page itself paints
    // there (the menu bar is the window's own), and never anything else.
    await app.page.waitForFunction(() => performance.getEntriesByName('vandrelico:window-shown').length > 0);
    const painted = await app.page.evaluate(
      (at, ratio) =>
        at.map(([x, y]) => {
          for (let e = document.elementFromPoint(x / ratio, y / ratio); e; e = e.parentElement) {
            const c = getComputedStyle(e).backgroundColor.match(/\d+/g).map(Number);
            if (c.length === 3) return `#${c.slice(0, 3).map((v) => v.toString(16).padStart(2, '0')).join('')}`;
          }
          return null;
        }),
      [points.top, points.corner].map(([x, y]) => [x - w.viewX, y - w.viewY]),
      w.devicePixelRatio,
    );
    const settled = { menu: '#111217', top: painted[0], corner: painted[1] };
    await poll(() => names.every((k) => seen[k].at(-1) === settled[k]), 5000);
    for (const k of names) {
      const allowed = [...new Set(['#000000', '#111217', settled[k]])];
      const order = seen[k].map((c) => allowed.indexOf(c));
      assert.ok(
        order.every((i, n) => i >= 0 && (n === 0 || i > order[n - 1])) && seen[k].at(-1) === settled[k],
        `${k} showed ${seen[k].join(' → ')}; the page paints ${settled[k]} there`,
      );
    }
  });
});
