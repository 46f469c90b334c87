// A memory's loop in the real window: import with the tempo fit, the replace notice and its Undo,
// files dropped on rows through the shell's drop path, the player, and export.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { sleep, withApp } from '../lib/harness.mjs';
import { command, demoScene, dialog, noDialog, openScene, previewBytes, row, rowCells, showMemory, tempDir, writeWav } from '../lib/scene-tools.mjs';

// The engine's own silent audio output: playback runs the same with or without sound hardware.
const env = { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-audio-output' };

async function importFromPanel(app, index, file) {
  await showMemory(app, index);
  app.queueDialogAnswers([file]);
  await app.page.click('[data-audio-panel] [data-importar]');
}

async function waitForRow(app, index, check, timeout = 8000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await row(app, index);
    if (check(last)) return last;
    await sleep(50);
  }
  assert.fail(`memory ${index} never reached the expected state: ${JSON.stringify(last)}`);
}

const clickButton = (app, text) =>
  app.page.evaluate((t) => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === t).click(), text);

// Imports into an empty memory through the fit dialog and remembers "adjust".
async function fitAndRemember(app, index, file) {
  await importFromPanel(app, index, file);
  await dialog(app, 'encaje');
  await app.page.click('[data-encaje-recordar]');
  await clickButton(app, 'Fit the tempo');
  await noDialog(app, 'encaje');
}

test('a 48 kHz 24-bit stereo WAV imported from the panel gets its tempo fitted; a remembered fit comes silently', async (t) => {
  const demo = await demoScene();
  const files = tempDir('wav');
  const groove = writeWav(files, 'groove 120bpm.wav', { seconds: 4 });
  const longer = writeWav(files, 'longer 120bpm.wav', { seconds: 8, hz: 330 });
  await withApp(t, { env }, async (app) => {
    await openScene(app, demo.pedal);
    await importFromPanel(app, 4, groove);
    const fit = await dialog(app, 'encaje');
    assert.deepEqual(app.dialogRequests().at(-1)?.options?.filters ?? [{ name: 'WAV', extensions: ['wav', 'WAV'] }], [
      { name: 'WAV', extensions: ['wav', 'WAV'] },
    ]);
    const imported = await row(app, 4);
    assert.equal(imported.has_audio, true);
    assert.equal(imported.needs_review, true);
    assert.match(await fit.evaluate((d) => d.textContent), /The tempo came from the file name\./);
    await app.screenshot('fit-dialog');

    await app.page.click('[data-encaje-recordar]');
    await clickButton(app, 'Fit the tempo');
    await noDialog(app, 'encaje');
    const fitted = await waitForRow(app, 4, (r) => r.tempo_tenths === 1200);
    assert.equal(fitted.measure_length, 2);
    assert.equal(fitted.needs_review, false);
    await app.page.waitForFunction(() => document.querySelector('tr[data-memoria="4"]').textContent.includes('120.0'));
    const cells = await rowCells(app, 4);
    assert.ok(cells.includes('120.0') && cells.includes('2'), cells.join(' | '));

    // "adjust" is remembered: the next import is fitted without a question.
    await importFromPanel(app, 6, longer);
    const silent = await waitForRow(app, 6, (r) => r.has_audio && r.tempo_tenths === 1200);
    assert.equal(silent.measure_length, 4);
    assert.equal(await app.page.$('[data-dialogo="encaje"]'), null);
  });
});

test('a replaced loop shows its notice, and the notice’s Undo brings back the loop and the tempo', async (t) => {
  const demo = await demoScene();
  const files = tempDir('wav');
  await withApp(t, { env }, async (app) => {
    await openScene(app, demo.pedal);
    const before = await previewBytes(app, 12);
    const rowBefore = await row(app, 12);

    // Three seconds at 240 BPM fit memory 12's three measures: no question, only the notice.
    await importFromPanel(app, 12, writeWav(files, 'drone.wav', { seconds: 3, hz: 110 }));
    await app.page.waitForSelector('[data-toast]');
    assert.equal(await app.page.$eval('[data-toast-mensaje]', (e) => e.textContent), 'Loop replaced in memory 12');
    assert.notDeepEqual(await previewBytes(app, 12), before);
    await app.page.click('[data-toast-accion]');
    await app.page.waitForSelector('[data-toast]', { hidden: true });
    await app.page.waitForFunction(() => document.querySelector('[data-reproducir]:not([disabled])'), { timeout: 8000 });
    assert.deepEqual(await previewBytes(app, 12), before);
    assert.deepEqual(await row(app, 12), rowBefore);

    // With "adjust" remembered and a close best candidate, Undo takes back the fit and the import.
    await fitAndRemember(app, 4, writeWav(files, 'a 120bpm.wav', { seconds: 4 }));
    // Two and a half seconds are no whole number of measures at 240 BPM; at 96 BPM they are one.
    await importFromPanel(app, 12, writeWav(files, 'b 96bpm.wav', { seconds: 2.5, hz: 440 }));
    await waitForRow(app, 12, (r) => r.tempo_tenths === 960 && r.measure_length === 1);
    await app.page.waitForSelector('[data-toast]');
    await app.page.click('[data-toast-accion]');
    const restored = await waitForRow(app, 12, (r) => r.tempo_tenths === rowBefore.tempo_tenths);
    assert.deepEqual(restored, rowBefore);
    assert.deepEqual(await previewBytes(app, 12), before);
    assert.equal((await row(app, 4)).tempo_tenths, 1200, 'only the last import and its fit were undone');
  });
});

test('a WAV dropped on row 7 is imported there; a text file is refused; a drop on the header imports nothing', async (t) => {
  const demo = await demoScene();
  const files = tempDir('drop');
  const loop = writeWav(files, 'dropped.wav', { seconds: 2 });
  const notes = path.join(files, 'notes.wav.txt');
  writeFileSync(notes, 'these are not samples\n');
  await withApp(t, { env }, async (app) => {
    await openScene(app, demo.pedal);
    const centre = (selector) =>
      app.page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
      });
    const drag = async (file, at) => {
      assert.equal((await app.ctl({ op: 'drag', kind: 'enter', paths: [file], x: at.x, y: at.y })).accepted, true);
      await app.ctl({ op: 'drag', kind: 'over', x: at.x, y: at.y });
    };

    const row7 = await centre('tr[data-memoria="7"]');
    await drag(loop, row7);
    await app.page.waitForSelector('tr[data-memoria="7"][data-zona-activa="true"]', { timeout: 15000 });
    assert.equal(await app.page.$$eval('tr[data-zona-activa]', (rows) => rows.length), 1);
    await app.ctl({ op: 'drag', kind: 'drop', x: row7.x, y: row7.y });
    await waitForRow(app, 7, (r) => r.has_audio);
    await app.page.waitForSelector('tr[data-zona-activa]', { hidden: true });
    await dialog(app, 'encaje');
    await app.page.keyboard.press('Escape');
    await noDialog(app, 'encaje');

    const row8 = await centre('tr[data-memoria="8"]');
    await drag(notes, row8);
    await app.ctl({ op: 'drag', kind: 'drop', x: row8.x, y: row8.y });
    const banner = await app.page.waitForSelector('[data-error-banner]', { timeout: 15000 });
    assert.equal(await banner.evaluate((e) => e.textContent), 'That file is not a WAV, so it was not imported.');
    assert.equal((await row(app, 8)).has_audio, false);

    const stateBefore = await command(app, 'edit_state');
    const withLoop = (await command(app, 'list_memories')).filter((r) => r.has_audio).length;
    const header = await centre('thead th');
    await drag(loop, header);
    await app.ctl({ op: 'drag', kind: 'drop', x: header.x, y: header.y });
    await sleep(500);
    assert.equal((await command(app, 'list_memories')).filter((r) => r.has_audio).length, withLoop);
    assert.deepEqual(await command(app, 'edit_state'), stateBefore);
    assert.equal(await app.page.$('tr[data-zona-activa]'), null);
  });
});

async function waitForPlayer(app) {
  await app.page.waitForSelector('[data-reproducir]:not([disabled])', { timeout: 10000 });
}
const position = (app) => app.page.$eval('[data-reproductor]', (e) => Number(e.dataset.posicion));

// Pixels of the waveform's canvases that something was drawn on.
const drawnPixels = (app) =>
  app.page.evaluate(() => {
    const host = document.querySelector('[data-onda] > div');
    let painted = 0;
    for (const canvas of host?.shadowRoot?.querySelectorAll('canvas') ?? []) {
      if (canvas.width === 0 || canvas.height === 0) continue;
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
    }
    return painted;
  });

// Media elements of every player on the page that are playing.
const playing = (app) =>
  app.page.evaluate(() =>
    [...document.querySelectorAll('[data-onda] > div')]
      .flatMap((host) => [...(host.shadowRoot?.querySelectorAll('audio') ?? [])])
      .filter((a) => !a.paused).length,
  );

// Where the player's audio element streams its loop from.
const playerSource = (app) => app.page.$eval('[data-onda] > div', (host) => host.shadowRoot.querySelector('audio').src);

// Whether the app's scheme still serves the first bytes of a URL.
const served = (app, url) =>
  app.page.evaluate((u) => new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', u);
    xhr.setRequestHeader('Range', 'bytes=0-3');
    xhr.onload = () => resolve(xhr.status === 206 && xhr.responseText === 'RIFF');
    xhr.onerror = () => resolve(false);
    xhr.send();
  }), url);

test('the player draws the waveform, plays, moves with the keys, and stops when another memory is shown', async (t) => {
  const demo = await demoScene(8);
  await withApp(t, { env }, async (app) => {
    await openScene(app, demo.pedal);
    await showMemory(app, 1);
    await waitForPlayer(app);
    assert.ok((await drawnPixels(app)) > 100, 'the waveform is drawn');
    assert.equal(await app.page.$eval('[data-tiempo]', (e) => e.textContent), '0:08.0');
    // The loop is streamed from the program, not copied into the page.
    const first = await playerSource(app);
    assert.match(first, /^app:\/\/localhost\/__raw\/[0-9a-f]+$/);

    await app.page.focus('[data-onda]');
    await app.page.keyboard.press('End');
    assert.equal(await position(app), 8);
    await app.page.keyboard.press('Home');
    assert.equal(await position(app), 0);
    await app.page.keyboard.press('ArrowRight');
    assert.equal(await position(app), 0.8);
    await app.page.keyboard.press('PageUp');
    assert.equal(await position(app), 2.8);
    await app.page.keyboard.press('ArrowLeft');
    assert.equal(await position(app), 2);

    await app.page.click('[data-reproducir]');
    await app.page.waitForSelector('[data-reproducir][data-sonando="true"][aria-label="Pause"]', { timeout: 15000 });
    await app.page.waitForFunction(() => Number(document.querySelector('[data-reproductor]').dataset.posicion) > 2.5, { timeout: 15000 });
    await app.screenshot('player-dark');

    await showMemory(app, 2);
    await waitForPlayer(app);
    assert.equal(await app.page.$eval('[data-reproducir]', (e) => e.dataset.sonando), 'false');
    assert.equal(await position(app), 0);
    assert.equal(await playing(app), 0, 'the first loop stopped with its player');
    assert.equal(await app.page.$$eval('[data-reproductor]', (e) => e.length), 1);
    // The first player's loop went with it; the page reaches only the one it shows.
    const second = await playerSource(app);
    assert.notEqual(second, first);
    assert.equal(await served(app, first), false);
    assert.equal(await served(app, second), true);

    // The light theme rebuilds the player in its colours.
    await app.page.evaluate(() => localStorage.setItem('vandrelico-theme-mode', 'light'));
    await app.page.reload();
    await openScene(app, demo.pedal);
    await showMemory(app, 1);
    await waitForPlayer(app);
    assert.equal(await app.page.$eval('[data-onda]', (e) => e.dataset.ondaProgreso), '#0e8a1f');
    await app.screenshot('player-light');
  });
});

test('export writes the loop under its export name and never replaces a file silently', async (t) => {
  const demo = await demoScene();
  const out = tempDir('export');
  await withApp(t, { env }, async (app) => {
    await openScene(app, demo.pedal);
    await showMemory(app, 12);
    app.queueDialogAnswers([out]);
    await app.page.click('[data-exportar]');
    const notice = await app.page.waitForSelector('[data-exportado]', { timeout: 15000 });
    const written = path.join(out, '012 DRONE_240-0bpm.WAV');
    assert.equal(await notice.evaluate((e) => e.textContent), `Exported to ${written}`);
    assert.deepEqual(readdirSync(out), ['012 DRONE_240-0bpm.WAV']);
    const onDisk = readFileSync(path.join(demo.pedal, 'ROLAND/WAVE/012_1/012_1.WAV'));
    assert.ok(readFileSync(written).equals(onDisk), 'the export is the memory’s audio, byte for byte');

    writeFileSync(written, 'mine');
    app.queueDialogAnswers([out]);
    await app.page.click('[data-exportar]');
    const banner = await app.page.waitForSelector('[data-error-banner]', { timeout: 15000 });
    assert.match(await banner.evaluate((e) => e.textContent), /already has a file with this name\. Nothing was replaced/);
    assert.equal(readFileSync(written, 'utf8'), 'mine');
    assert.equal(await app.page.$('[data-exportado]'), null);
  });
});
