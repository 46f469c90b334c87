// The app's own files read by ranges from the page, as any script or media stack may ask for them:
// a preview, the entry page and a script. Every Range header, of any spelling, gets exactly the bytes
// its answer names (206 and its Content-Range, or 200 and the whole file) or a refusal; none ends the
// program or loses edits. A table of the cases that matter, then a seeded fuzz (the seed is printed;
// VANDRELICO_RANGE_SEED=<n> replays one).
import test from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/harness.mjs';
import { command, demoScene, openScene, showMemory } from '../lib/scene-tools.mjs';
import { typeInto } from '../lib/scenes.mjs';

const env = { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-audio-output' };

// Puts in the page a reader that GETs a URL by XMLHttpRequest, with a Range header when given, and
// compares the body byte for byte with the bytes that its status and Content-Range name of the whole
// file (read once, with no range). Bodies stay in the page; only the verdict comes back.
const installReader = (app) =>
  app.page.evaluate(() => {
    const send = (url, range) =>
      new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.responseType = 'arraybuffer';
        if (range !== null) xhr.setRequestHeader('Range', range);
        xhr.onload = () =>
          resolve({ status: xhr.status, contentRange: xhr.getResponseHeader('Content-Range'), body: new Uint8Array(xhr.response) });
        xhr.onerror = () => resolve({ status: 0, contentRange: null, body: new Uint8Array(0) });
        xhr.send();
      });
    const wholes = new Map();
    const equal = (a, b) => {
      if (a.length !== b.length) return false;
      for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
      return true;
    };
    window.__rangos = {
      async whole(url) {
        const r = await send(url, null);
        wholes.set(url, r.body);
        return { status: r.status, length: r.body.length, head: String.fromCharCode(...r.body.subarray(0, 4)) };
      },
      async read(url, range) {
        const whole = wholes.get(url);
        const r = await send(url, range);
        let named = null;
        if (r.status === 0 || (r.status === 200 && r.contentRange === null)) named = r.status === 0 ? new Uint8Array(0) : whole;
        const m = /^bytes (\d+)-(\d+)\/(\d+)$/.exec(r.contentRange ?? '');
        if (r.status === 206 && m && Number(m[3]) === whole.length && Number(m[1]) <= Number(m[2]) && Number(m[2]) < whole.length) {
          named = whole.subarray(Number(m[1]), Number(m[2]) + 1);
        }
        return { status: r.status, contentRange: r.contentRange, length: r.body.length, same: named !== null && equal(named, r.body) };
      },
    };
  });

// What a Range value must get from a file of `length` bytes: a range only in the plain form
// ("bytes=" in any letter case, then first-last, first- or -suffix, numbers below 10^18), a refusal
// for a plain range that starts at or past the end, and the whole file for anything else. XHR drops
// the space and tabs around a header's value before sending it.
function expected(value, length) {
  const whole = { status: 200, contentRange: null };
  const n = BigInt(length);
  const m = /^bytes=(?:(\d+)-(\d*)|-(\d+))$/i.exec(value.replace(/^[ \t]+|[ \t]+$/g, ''));
  if (!m) return whole;
  const tooLong = (digits) => digits.replace(/^0+/, '').length > 18;
  const part = (first, last) => ({ status: 206, contentRange: `bytes ${first}-${last}/${length}` });
  if (m[3] !== undefined) {
    const suffix = BigInt(m[3]);
    if (tooLong(m[3]) || suffix === 0n || n === 0n) return whole;
    return part(n - (suffix < n ? suffix : n), n - 1n);
  }
  const first = BigInt(m[1]);
  const last = m[2] === '' ? null : BigInt(m[2]);
  if (last !== null && last < first) return whole;
  if (first >= n) return { status: 0, contentRange: null };
  if (tooLong(m[1]) || tooLong(m[2])) return whole;
  return part(first, last === null || last >= n ? n - 1n : last);
}

// The table, for a file of `L` bytes: [value, what it must get].
function table(L) {
  const whole = { status: 200, contentRange: null };
  const refused = { status: 0, contentRange: null };
  const part = (first, last) =>
    first >= L ? refused : { status: 206, contentRange: `bytes ${first}-${Math.min(last, L - 1)}/${L}` };
  return [
    ['bytes=0-3', part(0, 3)],
    ['bytes=0-0', part(0, 0)],
    ['bytes=0-', part(0, L - 1)],
    ['bytes=100-', part(100, L - 1)],
    ['bytes=-16', part(L - 16, L - 1)],
    [`bytes=-${L}`, part(0, L - 1)],
    [`bytes=-${L + 10}`, part(0, L - 1)],
    [`bytes=${L - 1}-`, part(L - 1, L - 1)],
    [`bytes=${L - 1}-${L - 1}`, part(L - 1, L - 1)],
    [`bytes=${L - 10}-${L + 500}`, part(L - 10, L - 1)],
    ['Bytes=1-2', part(1, 2)],
    // Long ranges: exactly the bytes they name, not the engine's 64 KiB chunks.
    ['bytes=100-99999', part(100, 99999)],
    ['bytes=0-65535', part(0, 65535)],
    ['bytes=0-65536', part(0, 65536)],
    ['bytes=1000-200000', part(1000, 200000)],
    ['bytes=300000-400000', part(300000, 400000)],
    // At and past the end: refused, however it is written in plain form.
    [`bytes=${L}-`, refused],
    [`bytes=${L}-${L + 5}`, refused],
    [`bytes=${L + 1}-`, refused],
    [`bytes=${L + 1000}-`, refused],
    ['bytes=9223372036854775807-', refused],
    ['bytes=9223372036854775808-', refused],
    ['bytes=18446744073709551616-', refused],
    ['bytes=99999999999999999999-', refused],
    // A last position of -1, at every first position around the end (it used to end the program).
    [`bytes=${L}--1`, whole],
    [`bytes=${L - 1}--1`, whole],
    [`bytes=${L + 1}--1`, whole],
    ['bytes=5--1', whole],
    ['bytes=0--1', whole],
    ['bytes=9223372036854775807--1', whole],
    // Other spellings: the whole file.
    [' bytes = 8 - 11 ', whole],
    ['bytes=+5-', whole],
    [`bytes=+${L}-`, whole],
    ['bytes=-+5', whole],
    ['bytes=5-2', whole],
    ['bytes=0-1,10-20', whole],
    [`bytes=0-1,${L}-`, whole],
    ['bytes=0-3,', whole],
    ['bytes=x-', whole],
    ['bytes=-0', whole],
    ['bytes=0-9223372036854775807', whole],
    ['bytes=0-18446744073709551616', whole],
    ['items=0-3', whole],
  ];
}

// A small deterministic generator (mulberry32).
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(next() * list.length)];
  return { next, pick };
}

// One Range value for a file of `L` bytes, from pieces that each reader might read differently:
// numbers near the length, 0, 2^63 and 2^64, signs, leading zeros, space and tab, several ranges,
// a last position of -1, stray characters.
function fuzzValue({ next, pick }, L) {
  // Two values in five are plain ranges, so that ranges and refusals are tried as often as spellings.
  const plain = next() < 0.4;
  const number = () => {
    const n = pick([
      0, 1, 2, L - 2, L - 1, L, L + 1, L + 2, Math.floor(next() * L), Math.floor(next() * L), Math.floor(next() * 2 * L),
      65535, 65536, 65537, '9223372036854775807', '9223372036854775808', '18446744073709551615',
      '18446744073709551616', '999999999999999999', '1000000000000000000', '99999999999999999999',
    ]);
    let text = String(n);
    if (next() < 0.1) text = '000' + text;
    if (!plain && next() < 0.2) text = pick(['+', '-', '--']) + text;
    return text;
  };
  const pad = () => (!plain && next() < 0.15 ? pick([' ', '\t', '  ']) : '');
  const spec = () => {
    const form = plain ? pick(['a-b', 'a-', '-b']) : pick(['a-b', 'a-', '-b', 'a--1', 'a-b-', 'a', '-', '']);
    return pad() + form.replace('a', () => number()).replace('b', () => number()).replace(/-/, (d) => pad() + d + pad()) + pad();
  };
  if (plain) return pick(['bytes', 'bytes', 'Bytes']) + '=' + spec();
  const count = pick([1, 1, 2, 3]);
  let specs = Array.from({ length: count }, spec).join(',');
  if (next() < 0.1) specs += ',';
  if (next() < 0.1) specs = pick(['x', '=', ';', '"', '\u00e9']) + specs;
  return pick(['bytes', 'bytes', 'bytes', 'Bytes', 'BYTES', ' bytes', 'bytes ', 'byte', 'items']) + pick(['=', '=', '=', ' = ', ':']) + specs;
}

test('every Range header gets the bytes its answer names or a refusal; the program and its edit stay', async (t) => {
  const demo = await demoScene();
  await withApp(t, { env }, async (app) => {
    await openScene(app, demo.pedal);
    // An unsaved edit that a crash would lose.
    await showMemory(app, 2);
    await typeInto(app.page, '#campo-nombre', 'KEPT');
    await app.page.waitForSelector('[data-sin-guardar]');
    const renderer = (await app.ctl({ op: 'page' })).pid;

    // The preview the player streams, the entry page and its script.
    await showMemory(app, 1);
    await app.page.waitForSelector('[data-reproducir]:not([disabled])', { timeout: 10000 });
    const preview = await app.page.$eval('[data-onda] > div', (host) => host.shadowRoot.querySelector('audio').src);
    assert.match(preview, /^app:\/\/localhost\/__raw\/[0-9a-f]{32}$/);
    const script = await app.page.$eval('script[type=module][src]', (s) => s.src);
    assert.match(script, /^app:\/\/localhost\/assets\/.+\.js$/);
    const files = [preview, 'app://localhost/index.html', script];

    await installReader(app);
    const lengths = new Map();
    for (const url of files) {
      const whole = await app.page.evaluate((u) => window.__rangos.whole(u), url);
      assert.equal(whole.status, 200, url);
      lengths.set(url, whole.length);
    }
    assert.equal(await app.page.evaluate((u) => window.__rangos.whole(u).then((w) => w.head), preview), 'RIFF');
    assert.ok(lengths.get(preview) > 400000 && lengths.get(script) > 65536, `lengths ${[...lengths.values()]}`);

    const check = async (url, value, want) => {
      const got = await app.page.evaluate((u, r) => window.__rangos.read(u, r), url, value);
      const where = `${JSON.stringify(value)} of ${url} (${lengths.get(url)} bytes)`;
      assert.equal(got.status, want.status, where);
      assert.equal(got.contentRange, want.contentRange, where);
      assert.ok(got.same, `${where}: a body of ${got.length} bytes is not what ${got.status} ${got.contentRange} names`);
    };

    for (const url of files) {
      for (const [value, want] of table(lengths.get(url))) await check(url, value, want);
    }

    const seed = Number(process.env.VANDRELICO_RANGE_SEED ?? 20260401);
    t.diagnostic(`Range fuzz seed ${seed} (VANDRELICO_RANGE_SEED=${seed} replays it)`);
    console.log(`Range fuzz seed ${seed}`);
    const random = generator(seed);
    const kinds = { 206: 0, 200: 0, 0: 0 };
    for (let i = 0; i < 300; i++) {
      const url = files[i % files.length];
      const value = fuzzValue(random, lengths.get(url));
      const want = expected(value, lengths.get(url));
      await check(url, value, want);
      kinds[want.status]++;
    }
    t.diagnostic(`fuzz answers: ${kinds[206]} ranges, ${kinds[200]} whole, ${kinds[0]} refused`);
    assert.ok(kinds[206] >= 30 && kinds[200] >= 30 && kinds[0] >= 10, JSON.stringify(kinds));

    // Still the same program and page, the preview still served, the edit still there.
    assert.equal(app.proc.exitCode, null);
    assert.equal(app.proc.signalCode, null);
    const page = await app.ctl({ op: 'page' });
    assert.ok(page.alive && page.pid === renderer, 'the page never went');
    await check(preview, 'bytes=0-3', { status: 206, contentRange: `bytes 0-3/${lengths.get(preview)}` });
    assert.equal((await command(app, 'list_memories')).find((r) => r.index === 2).name, 'KEPT');
    assert.equal((await command(app, 'edit_state')).dirty, true);
    await app.page.waitForSelector('[data-sin-guardar]');
  });
});
