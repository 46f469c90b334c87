// The bridge: what the page can reach, commands and their answers with the command layer's exact
// texts, raw previews served by ranges until released and answered with their outline, file
// dialogs and dropped files.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withApp, buildDir } from '../lib/harness.mjs';
import { driverSession } from '../lib/pedal.mjs';

// The same calls through the command layer's line driver, without a window.
function driver(calls) {
  const input = calls.map((c, i) => JSON.stringify({ id: i + 1, cmd: c.name, args: c.args })).join('\n');
  const out = execFileSync(path.join(buildDir, 'tools', 'command-driver', 'command-driver'), { input, stdio: ['pipe', 'pipe', 'ignore'] });
  const byId = new Map();
  for (const l of out.toString().trim().split('\n').map((x) => JSON.parse(x))) if (l.id != null) byId.set(l.id, l);
  return calls.map((_, i) => byId.get(i + 1));
}

test('the page reaches exactly the bridge of the contract', async (t) => {
  await withApp(t, {}, async (app) => {
    await app.bridge();
    const surface = await app.page.evaluate(() => {
      const b = window.__e2e.bridge;
      const signals = []; const methods = []; const properties = [];
      for (const k of Object.getOwnPropertyNames(b)) {
        // The client's own helpers and the overload-qualified aliases of the same methods.
        if (k.startsWith('__') || k.includes('(') || ['propertyUpdate', 'signalEmitted', 'unwrapProperties', 'unwrapQObject'].includes(k)) continue;
        const v = b[k];
        if (v && typeof v.connect === 'function') signals.push(k);
        else if (typeof v === 'function') methods.push(k);
        else properties.push(k);
      }
      return { signals: signals.sort(), methods: methods.sort(), properties: properties.sort(), version: b.version, home: b.homeDir };
    });
    // QObject's own members (objectName, destroyed, deleteLater) come with any published object;
    // Qt WebChannel refuses to delete a registered one.
    assert.deepEqual(surface.methods.filter((m) => m !== 'deleteLater'), ['heldScene', 'invoke', 'openDialog', 'openLink', 'releaseRaw', 'saveDialog', 'showWindow']);
    assert.deepEqual(surface.signals.filter((s) => !['destroyed', 'objectNameChanged', 'undefined'].includes(s)),
      ['backendEvent', 'commandReplied', 'dialogClosed', 'fileDrop']);
    assert.deepEqual(surface.properties.filter((p) => p !== 'objectName'), ['documentsDir', 'homeDir', 'version']);
    assert.equal(surface.version, '0.1.0');
    assert.equal(surface.home, app.home);

    const refused = await app.page.evaluate(async () => {
      const b = window.__e2e.bridge;
      const out = {};
      try { b.hideWindow(); out.hide = 'called'; } catch (e) { out.hide = e.constructor.name; }
      try { b.message('x'); out.message = 'called'; } catch (e) { out.message = e.constructor.name; }
      b['deleteLater()']();
      await new Promise((r) => setTimeout(r, 200));
      out.alive = await window.__e2e.invoke('edit_state', {});
      return out;
    });
    assert.equal(refused.hide, 'TypeError');
    assert.equal(refused.message, 'TypeError');
    assert.equal(refused.alive.kind, 'ok', 'the bridge survives deleteLater');
  });
});

test('replies and rejections reach the page with the command layer\'s exact texts', async (t) => {
  await withApp(t, {}, async (app) => {
    const calls = [
      { name: 'edit_state', args: {} },
      { name: 'take_opened_scene', args: {} },
      { name: 'open_scene', args: { path: '/nonexistent/pedal' } },
      { name: 'get_memory', args: { index: 3.0 } },
    ];
    const expected = driver(calls);
    for (const [i, c] of calls.entries()) {
      const got = await app.invoke(c.name, c.args);
      const want = expected[i];
      if ('reply' in want) {
        assert.equal(got.kind, 'ok', `${c.name}: ${got.payload}`);
        assert.deepEqual(JSON.parse(got.payload), want.reply);
      } else {
        assert.equal(got.kind, 'reject', `${c.name}: ${got.payload}`);
        assert.deepEqual(JSON.parse(got.payload), want.reject);
      }
    }
    const unknown = await app.invoke('Edit_State', {});
    assert.deepEqual(unknown, { kind: 'reject', payload: '"Command Edit_State not found"' });
    // "3" and "3.0" must stay apart on the way in: the text goes through untouched.
    const fraction = await app.invoke('get_memory', '{"index": 3.0}');
    assert.equal(fraction.kind, 'reject');
    const coded = JSON.parse((await app.invoke('open_scene', { path: '/nonexistent/pedal' })).payload);
    assert.ok(coded.code && coded.detail, JSON.stringify(coded));
  });
});

test('a raw preview comes with its outline and is served by ranges until the page releases it, and nothing else is', async (t) => {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-demo-'));
  const pedal = execFileSync(path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'), [scratch, '--preview-seconds', '60']).toString().trim();
  // The command layer's own bytes, through the line driver.
  const session = driverSession();
  let wanted;
  try {
    assert.ok('reply' in await session.call('open_scene', { path: pedal }));
    wanted = Buffer.from((await session.call('get_audio_preview', { index: 1 })).raw, 'base64');
  } finally {
    session.end();
  }
  await withApp(t, {}, async (app) => {
    const opened = await app.invoke('open_scene', { path: pedal });
    assert.equal(opened.kind, 'ok', opened.payload);
    const result = await app.page.evaluate(async () => {
      // Status, type, range and the SHA-256 of the body of one GET.
      const get = (url, range) => new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.responseType = 'arraybuffer';
        if (range) xhr.setRequestHeader('Range', range);
        xhr.onload = async () => {
          const sha = [...new Uint8Array(await crypto.subtle.digest('SHA-256', xhr.response))].map((b) => b.toString(16).padStart(2, '0')).join('');
          resolve({ status: xhr.status, type: xhr.getResponseHeader('content-type'), range: xhr.getResponseHeader('content-range'), sha, length: xhr.response.byteLength });
        };
        xhr.onerror = () => resolve({ error: true });
        xhr.send();
      });
      const reply = await window.__e2e.invoke('get_audio_preview', { index: 1 });
      const { url } = JSON.parse(reply.payload);
      const token = url.slice(url.lastIndexOf('/') + 1);
      const out = {
        reply,
        whole: await get(url),
        again: await get(url),
        range: await get(url, 'bytes=100-199'),
        query: await get(`${url}?outline`),
        otherToken: await get(`app://localhost/__raw/${[...token].reverse().join('')}`),
        below: await get(`${url}/x`),
        file: await get('app://localhost/__raw//etc/passwd'),
      };
      window.__e2e.bridge.releaseRaw(url);
      await window.__e2e.invoke('edit_state', {}); // the release has reached the shell
      out.released = await get(url);
      return out;
    });
    assert.equal(result.reply.kind, 'raw');
    const { url, outline } = JSON.parse(result.reply.payload);
    assert.match(url, /^app:\/\/localhost\/__raw\/[0-9a-f]{16,}$/);
    assert.equal(result.whole.status, 200);
    assert.equal(result.whole.type, 'audio/wav');
    assert.equal(result.whole.length, wanted.length);
    const sha = (b) => createHash('sha256').update(b).digest('hex');
    assert.equal(result.whole.sha, sha(wanted), 'the driver\'s bytes');
    assert.equal(result.again.length, wanted.length, 'served again: an audio element reads more than once');
    assert.equal(result.range.status, 206);
    assert.equal(result.range.range, `bytes 100-199/${wanted.length}`);
    assert.equal(result.range.length, 100);
    assert.equal(result.range.sha, sha(wanted.subarray(100, 200)));
    // The outline drawn from the same samples: the loudest of the first span, as the bytes hold it.
    const { channels, sample_rate: rate, frames, peaks } = outline;
    assert.deepEqual([channels, rate, frames], [2, 44100, (wanted.length - 44) / 4]);
    assert.deepEqual(peaks.map((p) => p.length), [4000, 4000]);
    const span = Math.floor(frames / 4000);
    let loudest = 0;
    for (let f = 0; f < span; f++) {
      const v = wanted.readInt16LE(44 + 4 * f);
      if (Math.abs(v) > Math.abs(loudest) || (v === -loudest && v > 0)) loudest = v;
    }
    assert.equal(peaks[0][0], loudest);
    for (const k of ['query', 'otherToken', 'below', 'file', 'released']) assert.ok(result[k].error, `${k} is refused`);
  });
});

test('file dialogs answer from the test queue with the options the page asked for', async (t) => {
  await withApp(t, {}, async (app) => {
    await app.bridge();
    app.queueDialogAnswers(['/chosen/Escena.vandrelico', null]);
    const options = { directory: false, filters: [{ name: 'Vandrelico', extensions: ['vandrelico', 'RC0'] }], defaultPath: null, title: null };
    const chosen = await app.page.evaluate((o) => window.__e2e.dialog('openDialog', o), options);
    assert.equal(chosen, '"/chosen/Escena.vandrelico"');
    const cancelled = await app.page.evaluate(() => window.__e2e.dialog('saveDialog', { directory: false, filters: [], defaultPath: '/home/x/A.vandrelico', title: null }));
    assert.equal(cancelled, 'null');
    const asked = app.dialogRequests();
    assert.deepEqual(asked[0], { mode: 'open', ...options });
    assert.equal(asked[1].mode, 'save');
    assert.equal(asked[1].defaultPath, '/home/x/A.vandrelico');
    assert.equal(await app.page.evaluate(() => window.__e2e.dialog('openDialog', {})), 'null', 'an empty queue cancels');
  });
});

for (const scale of ['1', '2']) {
  test(`dropped files are reported in device pixels and never navigate (scale ${scale})`, async (t) => {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-drop-'));
    mkdirSync(path.join(dir, 'a b'));
    const file = path.join(dir, 'a b', 'loop.wav');
    await withApp(t, { env: { QT_SCALE_FACTOR: scale } }, async (app) => {
      await app.waitUntilVisible();
      await app.bridge();
      const url = app.page.url();
      assert.equal((await app.ctl({ op: 'drag', kind: 'enter', paths: [file], x: 100, y: 200 })).accepted, true);
      await app.ctl({ op: 'drag', kind: 'over', x: 120, y: 210 });
      await app.ctl({ op: 'drag', kind: 'drop', x: 120, y: 210 });
      await app.page.waitForFunction(() => window.__e2e.drops.length >= 3);
      const drops = await app.page.evaluate(() => window.__e2e.drops);
      const ratio = await app.page.evaluate(() => window.devicePixelRatio);
      assert.equal(ratio, Number(scale));
      assert.deepEqual(drops.map((d) => d.kind), ['enter', 'over', 'drop']);
      assert.deepEqual(drops[0].paths, [file]);
      assert.deepEqual(drops[1].paths, []);
      assert.deepEqual(drops[2].paths, [file]);
      assert.deepEqual([drops[2].x, drops[2].y], [120 * ratio, 210 * ratio]);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(app.page.url(), url, 'the page stays where it was');
    });
  });
}

test('the app scheme serves the embedded files with their types, and nothing else', async (t) => {
  await withApp(t, {}, async (app) => {
    const results = await app.page.evaluate(async () => {
      const get = (url) => new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.onload = () => resolve({ status: xhr.status, type: xhr.getResponseHeader('content-type'), text: xhr.responseText.slice(0, 40) });
        xhr.onerror = () => resolve({ error: true });
        xhr.send();
      });
      const scripts = [...document.scripts].map((s) => s.src).filter((s) => s && !s.endsWith('/qwebchannel.js'));
      return {
        root: await get('/'),
        index: await get('/index.html'),
        channel: await get('/qwebchannel.js'),
        script: scripts.length ? await get(scripts[0]) : null,
        missing: await get('/no-such-file.js'),
        folder: await get('/assets'),
        raw: await get('/__raw/0123456789abcdef0123456789abcdef'),
        origin: location.origin,
      };
    });
    assert.equal(results.origin, 'app://localhost');
    assert.match(results.root.type, /^text\/html/);
    assert.equal(results.root.text, results.index.text);
    assert.match(results.channel.type, /^text\/javascript/);
    if (results.script) assert.match(results.script.type, /^text\/javascript/);
    assert.ok(results.missing.error, 'unknown file refused');
    assert.ok(results.folder.error, 'a folder is not a file');
    assert.ok(results.raw.error, 'an unknown raw token is refused');
  });
});

test('the page cannot leave the app origin or open other windows', async (t) => {
  await withApp(t, {}, async (app) => {
    await app.waitUntilVisible();
    const url = app.page.url();
    // The engine hands window.open an empty proxy; what counts is that no window appears.
    await app.page.evaluate(() => { window.open('app://localhost/'); window.open('https://example.com/'); });
    await app.page.evaluate(() => { location.href = 'https://example.com/'; });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(app.page.url(), url);
    await app.page.evaluate(() => { location.href = 'file:///etc/hostname'; });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(app.page.url(), url);
    const pages = (await app.browser.targets()).filter((x) => x.type() === 'page');
    assert.deepEqual(pages.map((p) => p.url()), [url], 'one page, never another window');
  });
});
