// The preview's bytes read by ranges from the page, as any script or media stack may ask for them:
// every range gets the bytes its answer names, or a refusal; none ends the program or loses edits.
import test from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/harness.mjs';
import { command, demoScene, openScene, showMemory } from '../lib/scene-tools.mjs';
import { typeInto } from '../lib/scenes.mjs';

const env = { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-audio-output' };

// One GET of `url` from the page, with a Range header when `range` is given: the status (0 when
// refused), the Content-Range and the body.
const get = (app, url, range) =>
  app.page
    .evaluate(
      (u, r) =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', u);
          xhr.responseType = 'arraybuffer';
          if (r !== null) xhr.setRequestHeader('Range', r);
          xhr.onload = () => {
            const bytes = new Uint8Array(xhr.response);
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            resolve({ status: xhr.status, contentRange: xhr.getResponseHeader('Content-Range'), body: btoa(text) });
          };
          xhr.onerror = () => resolve({ status: 0, contentRange: null, body: '' });
          xhr.send();
        }),
      url,
      range,
    )
    .then((r) => ({ ...r, body: Buffer.from(r.body, 'base64') }));

test('a preview read by any range answers the bytes it names or refuses; the program and its edit stay', async (t) => {
  const demo = await demoScene();
  await withApp(t, { env }, async (app) => {
    await openScene(app, demo.pedal);
    // An unsaved edit that a crash would lose.
    await showMemory(app, 2);
    await typeInto(app.page, '#campo-nombre', 'KEPT');
    await app.page.waitForSelector('[data-sin-guardar]');
    const renderer = (await app.ctl({ op: 'page' })).pid;

    // The preview the player streams.
    await showMemory(app, 1);
    await app.page.waitForSelector('[data-reproducir]:not([disabled])', { timeout: 10000 });
    const url = await app.page.$eval('[data-onda] > div', (host) => host.shadowRoot.querySelector('audio').src);
    assert.match(url, /^app:\/\/localhost\/__raw\/[0-9a-f]{32}$/);

    const whole = await get(app, url, null);
    assert.equal(whole.status, 200);
    const len = whole.body.length;
    assert.ok(len > 1000 && whole.body.subarray(0, 4).toString() === 'RIFF', `a WAV of ${len} bytes`);

    const partial = (first, last) => ({ status: 206, contentRange: `bytes ${first}-${last}/${len}`, body: whole.body.subarray(first, last + 1) });
    const all = { status: 200, contentRange: null, body: whole.body };
    const refused = { status: 0, contentRange: null, body: Buffer.alloc(0) };
    const cases = [
      ['bytes=0-3', partial(0, 3)],
      ['bytes=100-', partial(100, len - 1)],
      ['bytes=-16', partial(len - 16, len - 1)],
      [`bytes=-${len + 10}`, partial(0, len - 1)],
      [`bytes=${len - 1}-`, partial(len - 1, len - 1)],
      [`bytes=${len - 10}-${len + 500}`, partial(len - 10, len - 1)],
      [' bytes = 8 - 11 ', partial(8, 11)],
      ['bytes=5-2', all],
      ['bytes=0-1,10-20', all],
      ['bytes=x-', all],
      ['bytes=99999999999999999999-', all],
      [`bytes=${len}-`, refused],
      [`bytes=${len}-${len + 5}`, refused],
      [`bytes=${len + 1000}-`, refused],
      ['bytes=9223372036854775807-', refused],
      ['bytes=-0', all],
    ];
    for (const [range, expected] of cases) {
      const got = await get(app, url, range);
      assert.equal(got.status, expected.status, range);
      assert.equal(got.contentRange, expected.contentRange, range);
      assert.ok(got.body.equals(expected.body), `${range}: ${got.body.length} bytes, expected ${expected.body.length}`);
    }

    // The page's own files are judged the same way.
    const page0 = await get(app, 'app://localhost/index.html', null);
    assert.equal(page0.status, 200);
    const pageTail = await get(app, 'app://localhost/index.html', 'bytes=-10');
    assert.equal(pageTail.contentRange, `bytes ${page0.body.length - 10}-${page0.body.length - 1}/${page0.body.length}`);
    assert.ok(pageTail.body.equals(page0.body.subarray(page0.body.length - 10)));
    assert.equal((await get(app, 'app://localhost/index.html', `bytes=${page0.body.length}-`)).status, 0);

    // Still the same program and page, the preview still served, the edit still there.
    assert.equal(app.proc.exitCode, null);
    assert.equal(app.proc.signalCode, null);
    const page = await app.ctl({ op: 'page' });
    assert.ok(page.alive && page.pid === renderer, 'the page never went');
    assert.ok((await get(app, url, 'bytes=0-3')).body.equals(whole.body.subarray(0, 4)));
    assert.equal((await command(app, 'list_memories')).find((r) => r.index === 2).name, 'KEPT');
    assert.equal((await command(app, 'edit_state')).dirty, true);
    await app.page.waitForSelector('[data-sin-guardar]');
  });
});
