// Saving a scene as a package from the window, with its progress and its failure; quitting and
// disconnecting with unsaved changes; a quit while the pedal is written or a package saved.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { App, closeRequest, sleep, withApp } from '../lib/harness.mjs';
import { mountedDemoPedal, readScene, scratch, sineWav, snapshot } from '../lib/pedal.mjs';
import { click, clickButton, connectPedal, dialog, noDialog, openMemory, textOf, typeInto, waitForText } from '../lib/window.mjs';

/** The sorted content hashes of every WAV under a folder. */
function wavHashes(folder) {
  return [...snapshot(folder).entries()].filter(([k]) => /\.wav$/i.test(k)).map(([, v]) => v.sha).sort();
}

const shape = (scene) => ({
  rows: scene.rows.map((r) => [r.index, r.name, r.tempo_tenths, r.has_audio, r.duration_seconds]),
  songs: scene.songs.map((s) => [s.name, s.first, s.last]),
});

/** Records every text the save progress dialog shows, from now on. */
async function watchProgress(app) {
  await app.page.evaluate(() => {
    window.__progress = [];
    new MutationObserver(() => {
      const t = document.querySelector('[data-progreso-texto]')?.textContent;
      if (t && window.__progress[window.__progress.length - 1] !== t) window.__progress.push(t);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

/** Opens a package with the toolbar's Open, answering its file dialog. */
async function openPackage(app, pkg) {
  app.queueDialogAnswers([pkg]);
  await click(app, '[data-abrir]');
  await app.page.waitForSelector('tr[data-memoria]', { timeout: 20000 });
}

test('a package saved with its loops opens again identical: names, tempos, songs and audio bytes', async (t) => {
  const pedal = mountedDemoPedal({ loops: 5, previewSeconds: 20 });
  const target = path.join(scratch('save'), 'Five.vandrelico');
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await openPackage(app, pedal.demoPackage);
    await app.bridge();
    await watchProgress(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    assert.match(await textOf(app, '[data-dialogo="guardar-con-audio"] [data-dialogo-texto]'), /^5 audio files \(\d+(\.\d)? MB\) will be copied into the scene\.$/);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`);
    await noDialog(app, 'guardando-escena');
    const progress = (await app.events()).filter((e) => e.name === 'progreso-guardado').map((e) => JSON.parse(e.payload));
    assert.deepEqual(progress, [0, 1, 2, 3, 4, 5].map((done) => ({ done, total: 5 })));
    const shown = await app.page.evaluate(() => window.__progress);
    assert.ok(shown.length > 0 && shown.every((s) => /^\d of 5 audio files$/.test(s)), JSON.stringify(shown));
    assert.equal(await textOf(app, '[data-nombre-escena]'), 'Five');
  });
  // Closed with the program; opened again in a new one.
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await openPackage(app, target);
    await waitForText(app, '[data-nombre-escena]', 'Five');
    assert.equal(await app.page.$$eval('tr[data-memoria]', (rows) => rows.length), 99);
  });
  assert.deepEqual(shape(await readScene(target)), shape(await readScene(pedal.demoPackage)));
  assert.deepEqual(wavHashes(target), wavHashes(pedal.demoPackage));
  assert.equal(wavHashes(target).length, 5);
});

/** A small file system of its own, or null where the test may not mount one. */
function smallFileSystem(t, bytes) {
  const dir = scratch('tmpfs');
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${bytes}`, 'tmpfs', dir], { stdio: 'ignore' });
  } catch {
    t.skip('cannot mount a tmpfs here');
    return null;
  }
  t.after(() => { try { execFileSync('umount', [dir]); } catch { /* gone */ } });
  return dir;
}

test('a save that runs out of room shows the failure form and leaves no partial package', async (t) => {
  const disk = smallFileSystem(t, 4 * 1024 * 1024);
  if (!disk) return;
  const pedal = mountedDemoPedal({ loops: 5, previewSeconds: 2 });
  const target = path.join(disk, 'Full.vandrelico');
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await connectPedal(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    // The plan said it fits; by the time the copy runs, the disk is nearly full.
    const free = Number(execFileSync('df', ['--output=avail', '-B1', disk]).toString().trim().split('\n')[1]);
    writeFileSync(path.join(disk, 'filler'), Buffer.alloc(free - 256 * 1024));
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await dialog(app, 'guardando-escena-error');
    assert.equal(await app.page.$eval('[data-dialogo="guardando-escena-error"]', (d) => d.getAttribute('aria-label')), 'The scene could not be saved');
    assert.match(await textOf(app, '[data-dialogo="guardando-escena-error"] [data-dialogo-texto]'), /room|save/i);
    await clickButton(app, '[data-dialogo="guardando-escena-error"]', 'Understood');
    await noDialog(app, 'guardando-escena-error');
    assert.equal(await app.page.$('[data-guardado]'), null);
  });
  assert.deepEqual(readdirSync(disk), ['filler']);
});

test('quitting with unsaved changes asks; a cancelled save keeps the program, Discard ends it', async (t) => {
  const pedal = mountedDemoPedal();
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    const w = await app.waitUntilVisible();
    await connectPedal(app);
    await openMemory(app, 1);
    await typeInto(app, '[data-campo-nombre]', 'UNSAVED');
    await waitForText(app, 'tr[data-memoria="1"] td:nth-child(2)', /UNSAVED/);
    await closeRequest(w.winId);
    await dialog(app, 'cambios-sin-guardar');
    assert.equal(await textOf(app, '[data-dialogo="cambios-sin-guardar"] [data-dialogo-texto]'), 'If you close Vandrelico, your changes will be lost.');
    app.queueDialogAnswers([null]);
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Save first');
    await sleep(800);
    assert.equal(app.proc.exitCode, null);
    await dialog(app, 'cambios-sin-guardar');
    // The program may end before the click's last event is acknowledged.
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Discard').catch((e) => {
      if (!/Target closed|Session closed/.test(e.message)) throw e;
    });
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  });
});

/** The program with these commands held back this long (ms) before they run. */
const slow = (commands) => ({ VANDRELICO_TEST_SLOW_COMMANDS: Object.entries(commands).map(([c, ms]) => `${c}=${ms}`).join(',') });

test('a quit during the write is refused with its reason, and the write ends whole', async (t) => {
  const pedal = mountedDemoPedal();
  await withApp(t, { volumes: pedal.volumes, env: slow({ write_scene_to_pedal: 3000 }) }, async (app) => {
    const w = await app.waitUntilVisible();
    await connectPedal(app);
    await openMemory(app, 1);
    await typeInto(app, '[data-campo-nombre]', 'WRITTEN');
    await waitForText(app, 'tr[data-memoria="1"] td:nth-child(2)', /WRITTEN/);
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    await clickButton(app, '[data-dialogo="escribir-al-pedal"]', 'Write');
    await dialog(app, 'escribiendo-pedal');
    await closeRequest(w.winId);
    await waitForText(app, '[data-dialogo="escribiendo-pedal"] [data-cierre-retenido]',
      'Vandrelico can\'t close while it writes to the pedal. Close it again once the write has finished.');
    await waitForText(app, '[data-escrito-en-pedal]', 'Memories written to the pedal.', 60000);
    assert.equal(app.proc.exitCode, null);
  });
  assert.equal((await readScene(pedal.volume)).rows.find((r) => r.index === 1).name, 'WRITTEN');
});

test('a quit during a save waits for it, then ends the program with the package whole', async (t) => {
  const pedal = mountedDemoPedal();
  const target = path.join(scratch('save'), 'Kept.vandrelico');
  const app = await App.start({ volumes: pedal.volumes, env: slow({ save_scene: 3000 }) });
  try {
    const w = await app.waitUntilVisible();
    await connectPedal(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await dialog(app, 'guardando-escena');
    await app.screenshot(t.name);
    // The page may be gone soon after the save: what it shows meanwhile goes to the console.
    await app.page.evaluate(() => {
      new MutationObserver((_, observer) => {
        const note = document.querySelector('[data-dialogo="guardando-escena"] [data-cierre-pendiente]');
        if (!note) return;
        console.log(`held quit: ${note.textContent}`);
        observer.disconnect();
      }).observe(document.body, { subtree: true, childList: true });
    });
    await closeRequest(w.winId);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    assert.match(app.stderr, /held quit: Vandrelico will close as soon as the save finishes\./);
  } finally {
    await app.stop();
  }
  const saved = await readScene(target);
  assert.equal(saved.rows.length, 99);
  assert.deepEqual(wavHashes(target), wavHashes(path.join(pedal.volume, 'ROLAND/WAVE')));
});

test('a quit during a save whose question is cancelled goes on to its own question; Discard then ends the program', async (t) => {
  const pedal = mountedDemoPedal();
  const target = path.join(scratch('save'), 'Cancelled.vandrelico');
  const app = await App.start({ volumes: pedal.volumes, env: slow({ plan_audio_save: 3000 }) });
  try {
    const w = await app.waitUntilVisible();
    await connectPedal(app);
    await openMemory(app, 1);
    await typeInto(app, '[data-campo-nombre]', 'UNSAVED');
    await waitForText(app, 'tr[data-memoria="1"] td:nth-child(2)', /UNSAVED/);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    // During the plan: the quit waits for the save, and says so.
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
    await closeRequest(w.winId);
    await waitForText(app, '[data-cierre-pendiente]', 'Vandrelico will close as soon as the save finishes.');
    await dialog(app, 'guardar-con-audio', 20000);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Cancel');
    // Cancelling the save is not cancelling the quit: it asks, as any quit with unsaved changes does.
    await dialog(app, 'cambios-sin-guardar');
    assert.equal(await textOf(app, '[data-dialogo="cambios-sin-guardar"] [data-dialogo-texto]'), 'If you close Vandrelico, your changes will be lost.');
    assert.equal(await app.page.$('[data-cierre-pendiente]'), null);
    assert.equal(app.proc.exitCode, null);
    await app.screenshot(t.name);
    // The program may end before the click's last event is acknowledged.
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Discard').catch((e) => {
      if (!/Target closed|Session closed/.test(e.message)) throw e;
    });
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  } finally {
    await app.stop();
  }
  assert.deepEqual(readdirSync(path.dirname(target)), [], 'no package was written');
});

test('disconnecting a pedal scene with unsaved edits asks, Discard closes it; a package scene stays open', async (t) => {
  const pedal = mountedDemoPedal();
  const target = path.join(scratch('save'), 'Stays.vandrelico');
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await connectPedal(app);
    await openMemory(app, 1);
    await typeInto(app, '[data-campo-nombre]', 'EDITED');
    await waitForText(app, 'tr[data-memoria="1"] td:nth-child(2)', /EDITED/);
    await click(app, '[data-desconectar-pedal]');
    await dialog(app, 'cambios-sin-guardar');
    assert.equal(await textOf(app, '[data-dialogo="cambios-sin-guardar"] [data-dialogo-texto]'), 'If you disconnect the pedal, your changes will be lost.');
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Discard');
    await app.page.waitForSelector('[data-bienvenida]', { timeout: 10000 });
    // The folder was never ejected, so the window does not tell to pull the cable.
    assert.equal(await textOf(app, '[data-aviso-pedal]'),
      'Pedal disconnected. It may still be in storage mode: eject it from your computer before unplugging the cable.');

    await connectPedal(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`);
    await click(app, '[data-desconectar-pedal]');
    await app.page.waitForSelector('[data-aviso-pedal]');
    assert.equal(await app.page.$('[data-dialogo="cambios-sin-guardar"]'), null);
    assert.equal(await app.page.$$eval('tr[data-memoria]', (rows) => rows.length), 99);
    assert.equal(await textOf(app, '[data-nombre-escena]'), 'Stays');
    assert.equal(await app.page.$('[data-desconectar-pedal]'), null);
  });
});

test('a package handed over by the system during a write opens once the write has ended', async (t) => {
  const pedal = mountedDemoPedal();
  await withApp(t, { volumes: pedal.volumes, env: slow({ write_scene_to_pedal: 3000 }) }, async (app) => {
    await connectPedal(app);
    await openMemory(app, 1);
    await typeInto(app, '[data-campo-nombre]', 'WRITTEN');
    await waitForText(app, 'tr[data-memoria="1"] td:nth-child(2)', /WRITTEN/);
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    await clickButton(app, '[data-dialogo="escribir-al-pedal"]', 'Write');
    await dialog(app, 'escribiendo-pedal');
    await app.ctl({ op: 'openUrls', urls: [pathToFileURL(pedal.demoPackage).href] });
    await sleep(1000);
    // The write goes on under its dialog with the scene it started with.
    await dialog(app, 'escribiendo-pedal');
    assert.equal(await app.page.$('[data-nombre-escena]'), null);
    await waitForText(app, '[data-nombre-escena]', 'Demo', 30000);
    assert.equal(await app.page.$('[data-dialogo="escribiendo-pedal"]'), null);
  });
  assert.equal((await readScene(pedal.volume)).rows.find((r) => r.index === 1).name, 'WRITTEN');
});
