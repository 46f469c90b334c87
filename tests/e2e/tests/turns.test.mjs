// Write to pedal, Save and imports wait their turn in the real window: a Write clicked while an
// open or a disconnect runs never leaves the window held without a dialog, an import's fit
// question never comes up beside the save question or the write dialog, a field's open list
// closes when a save begins, every file dropped is imported in the order dropped, a quit waits for
// an import, and the refusals of what waited stay on screen together. Every visible dialog is recorded at each frame (never two); afterwards
// the window still answers Settings, Open and Connect; the package and the pedal hold what the
// dialogs showed.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { closeRequest, sleep, withApp } from '../lib/harness.mjs';
import { driverSession, mountedDemoPedal, readScene, scratch, snapshot } from '../lib/pedal.mjs';
import { openGroup } from '../lib/scenes.mjs';
import { row, writeWav } from '../lib/scene-tools.mjs';
import { click, clickButton, connectPedal, dialog, noDialog, openMemory, textOf, typeInto, waitForText, watchModals } from '../lib/window.mjs';

const FIT = '[data-dialogo="encaje"]';
const WRITE = '[data-dialogo="escribir-al-pedal"]';
const SAVE_QUESTION = '[data-dialogo="guardar-con-audio"]';

async function centre(app, selector) {
  return app.page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  });
}

/**
 * A file from the desktop dropped on a memory's row, as the shell hands it over; at its number,
 * at the left end, when a dialog in the middle of the window covers the row's centre.
 */
async function dropOn(app, index, file, { atNumber = false } = {}) {
  const at = await centre(app, `tr[data-memoria="${index}"]${atNumber ? ' td:first-child' : ''}`);
  await app.ctl({ op: 'drag', kind: 'enter', paths: [file], x: at.x, y: at.y });
  await app.ctl({ op: 'drag', kind: 'over', x: at.x, y: at.y });
  await app.ctl({ op: 'drag', kind: 'drop', x: at.x, y: at.y });
}

/** Opens the demo package from the toolbar. */
async function openDemo(app, pedal) {
  app.queueDialogAnswers([pedal.demoPackage]);
  await click(app, '[data-abrir]');
  await waitForText(app, '[data-nombre-escena]', 'Demo', 20000);
}

/** A WAV whose length fits no measure count at memory 5's tempo (240.0): its import asks about the fit. */
const unfitting = () => writeWav(scratch('wav'), 'groove.wav', { seconds: 3.3 });

/**
 * The window is not stuck: Settings opens and closes, Open asks for a file, Connect connects the
 * pedal (after a Disconnect when one is connected). The scene must have no unsaved changes (they
 * would ask first).
 */
async function windowAnswers(app) {
  await app.ctl({ op: 'trigger', id: 'ajustes' });
  await app.page.waitForSelector('[data-ajustes]', { visible: true, timeout: 5000 });
  await app.page.keyboard.press('Escape');
  await app.page.waitForSelector('[data-ajustes]', { hidden: true, timeout: 5000 });
  const asked = app.dialogRequests().filter((d) => d.mode === 'open').length;
  app.queueDialogAnswers([null]);
  await click(app, '[data-abrir]');
  const deadline = Date.now() + 5000;
  while (app.dialogRequests().filter((d) => d.mode === 'open').length === asked) {
    assert.ok(Date.now() < deadline, 'Open asked for no file');
    await sleep(50);
  }
  if (await app.page.$('[data-desconectar-pedal]')) {
    await click(app, '[data-desconectar-pedal]');
    await app.page.waitForSelector('[data-pedal-estado="desconectado"]', { timeout: 20000 });
  }
  await click(app, '[data-conectar-pedal]');
  await app.page.waitForSelector('[data-pedal-estado="conectado"]', { timeout: 20000 });
  assert.equal(await app.page.$('[data-dialogo]'), null);
}

/** Memory 5 as the row of the window's scene shows it now. */
const memoryFive = async (app) => {
  const r = await row(app, 5);
  return { tempo_tenths: r.tempo_tenths, measure_length: r.measure_length, has_audio: r.has_audio };
};
const pick = (r) => ({ tempo_tenths: r.tempo_tenths, measure_length: r.measure_length, has_audio: r.has_audio });

const writeWhileRunning = [
  ['an open from the toolbar', { open_scene: 4000 }, async (app, pedal) => {
    app.queueDialogAnswers([pedal.demoPackage]);
    await click(app, '[data-abrir]');
  }, async (app) => waitForText(app, '[data-nombre-escena]', 'Demo', 20000),
  'Nothing was written: another scene was opened before the write could start, so the pedal is no longer connected. Connect it again to write to it.'],
  ['a disconnect', { disconnect_pedal: 4000 }, async (app) => {
    await click(app, '[data-desconectar-pedal]');
  }, async (app) => app.page.waitForSelector('[data-pedal-estado="desconectado"]', { timeout: 20000 }),
  'Nothing was written: the pedal was disconnected before the write could start.'],
];

for (const [what, slow, start, ended, reason] of writeWhileRunning) {
  test(`Write to pedal clicked during ${what} waits for it, then says why nothing was written; the window stays live`, async (t) => {
    const pedal = mountedDemoPedal();
    const before = snapshot(pedal.volume);
    const env = { VANDRELICO_TEST_SLOW_COMMANDS: Object.entries(slow).map(([k, v]) => `${k}=${v}`).join(',') };
    await withApp(t, { volumes: pedal.volumes, env }, async (app) => {
      await connectPedal(app);
      const modals = await watchModals(app);
      await start(app, pedal);
      // Well inside the slowed command.
      await sleep(800);
      assert.equal(await app.page.$eval('[data-escribir-pedal]', (b) => b.disabled), false, 'Write is enabled');
      await click(app, '[data-escribir-pedal]');
      await ended(app);
      await waitForText(app, '[data-error-banner]', reason, 20000);
      await sleep(500);
      assert.equal(await app.page.$('[data-dialogo]'), null, 'no dialog, and none held');
      await windowAnswers(app);
      // Settings only, while the window was asked to answer.
      assert.deepEqual(await modals.most(), { most: 1, together: [] });
    });
    assert.deepEqual(snapshot(pedal.volume), before, 'nothing reached the pedal');
  });
}

test('Save clicked while a dropped WAV imports: the fit question comes alone, then the save question; the package holds the fitted memory', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = unfitting();
  const target = path.join(scratch('save'), 'Fitted.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'import_audio_to_memory=3000' } }, async (app) => {
    await openDemo(app, pedal);
    const modals = await watchModals(app);
    await dropOn(app, 5, wav);
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await dialog(app, 'encaje', 20000);
    assert.equal(await app.page.$(SAVE_QUESTION) === null, true, 'the save waits for the fit question');
    // Escape answers the fit question alone: the save then asks.
    await app.page.keyboard.press('Escape');
    await noDialog(app, 'encaje');
    await dialog(app, 'guardar-con-audio', 20000);
    const shown = await memoryFive(app);
    await clickButton(app, SAVE_QUESTION, 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`, 30000);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(pick((await readScene(target)).rows.find((r) => r.index === 5)), shown);
    assert.equal(shown.has_audio, true);
    await windowAnswers(app);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
});

test('Write to pedal clicked while a dropped WAV imports: the fit question comes alone, then the write dialog; the pedal gets the fitted memory', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = unfitting();
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'import_audio_to_memory=3000' } }, async (app) => {
    await connectPedal(app);
    const modals = await watchModals(app);
    await dropOn(app, 5, wav);
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'encaje', 20000);
    assert.equal(await app.page.$(WRITE) === null, true, 'the write waits for the fit question');
    await clickButton(app, FIT, 'Fit the tempo');
    await noDialog(app, 'encaje');
    await dialog(app, 'escribir-al-pedal', 20000);
    const shown = await memoryFive(app);
    await clickButton(app, WRITE, 'Write');
    await waitForText(app, '[data-escrito-en-pedal]', /written to the pedal/, 30000);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(pick((await readScene(pedal.volume)).rows.find((r) => r.index === 5)), shown);
    assert.equal(shown.has_audio, true);
    await windowAnswers(app);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
});

/** The value a memory's field holds in a package, as the project's reader sees it. */
async function fieldIn(folder, index, name) {
  const session = driverSession();
  try {
    await session.call('open_scene', { path: folder });
    const memory = await session.call('get_memory', { index });
    return memory.reply.fields.find((f) => f.name === name).raw;
  } finally {
    session.end();
  }
}

const listWhile = [
  ['a save', 'plan_audio_save=4000', async (app, target) => {
    app.queueDialogAnswers([target]);
    await app.page.keyboard.down('Control');
    await app.page.keyboard.press('s');
    await app.page.keyboard.up('Control');
  }, async (app, target) => {
    await dialog(app, 'guardar-con-audio', 20000);
    await clickButton(app, SAVE_QUESTION, 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`, 30000);
    return target;
  }],
  ['a write', 'pending_write=4000', async (app) => {
    await click(app, '[data-escribir-pedal]');
  }, async (app, _target, pedal) => {
    await dialog(app, 'escribir-al-pedal', 20000);
    // The plan matches the window: nothing was changed, so nothing is to be written.
    assert.equal(await textOf(app, `${WRITE} [data-dialogo-texto]`), 'Nothing to write: the pedal already matches this scene.');
    await clickButton(app, WRITE, 'Cancel');
    await noDialog(app, 'escribir-al-pedal');
    return pedal.volume;
  }],
];

for (const [what, slow, begin, finish] of listWhile) {
  test(`a field's open list closes when ${what} begins, and nothing picked meanwhile reaches it`, async (t) => {
    const pedal = mountedDemoPedal();
    const target = path.join(scratch('save'), 'Listed.vandrelico');
    await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: slow } }, async (app) => {
      if (what === 'a write') await connectPedal(app);
      else await openDemo(app, pedal);
      await openMemory(app, 2);
      await openGroup(app.page, 'MASTER');
      const list = 'aside[data-panel-detalle] button[data-campo-enum="DubMode"]';
      const before = await textOf(app, list);
      const modals = await watchModals(app);
      await click(app, list);
      await app.page.waitForSelector('[data-desplegable-lista]', { visible: true, timeout: 5000 });
      const option = await centre(app, '[data-desplegable-lista] [data-opcion="1"]');
      await begin(app, target);
      await app.page.waitForSelector('[data-desplegable-lista]', { hidden: true, timeout: 2000 });
      // During the plan: the keys that would pick, and a click where the option was.
      await app.page.keyboard.press('ArrowDown');
      await app.page.keyboard.press('Enter');
      await app.page.mouse.click(option.x, option.y);
      await app.page.keyboard.press('Enter');
      assert.equal(await app.page.$('[data-desplegable-lista]'), null, 'no list opens during the plan');
      const stored = await finish(app, target, pedal);
      await sleep(500);
      assert.equal(await textOf(app, list), before);
      assert.equal(await app.page.$('[data-sin-guardar], [data-error-banner]'), null);
      assert.equal(await fieldIn(stored, 2, 'DubMode'), await fieldIn(pedal.demoPackage, 2, 'DubMode'));
      await windowAnswers(app);
      assert.deepEqual(await modals.most(), { most: 1, together: [] });
    });
  });
}

/** Memory `index`'s loop, as the window's scene holds it: whether it has one, and its length. */
const loopOf = async (app, index) => {
  const r = await row(app, index);
  return { has_audio: r.has_audio, duration_seconds: r.duration_seconds };
};

/**
 * Waits for memory `index`'s row to show a loop, then answers the fit question its import may
 * bring (the WAV need not fit the memory's tempo).
 */
async function importedInto(app, index) {
  await app.page.waitForFunction((i) => document.querySelector(`tr[data-memoria="${i}"] [data-mini-onda]`) !== null, { timeout: 20000 }, index);
  const asked = await app.page.waitForSelector(FIT, { timeout: 1500 }).catch(() => null);
  if (asked) {
    await clickButton(app, FIT, 'Leave as is');
    await noDialog(app, 'encaje');
  }
}

test(`a WAV dropped on a row during a save's plan waits for the save, then goes into that memory; the package holds the scene the question described`, async (t) => {
  const pedal = mountedDemoPedal();
  const wav = writeWav(scratch('wav'), 'later.wav', { seconds: 2 });
  const target = path.join(scratch('save'), 'Before.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'plan_audio_save=3000' } }, async (app) => {
    await openDemo(app, pedal);
    const before = await loopOf(app, 9);
    assert.equal(before.has_audio, false);
    const modals = await watchModals(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await app.page.waitForSelector('[data-held-cover]', { timeout: 10000 });
    await dropOn(app, 9, wav);
    await dialog(app, 'guardar-con-audio', 20000);
    // Nothing imported yet: the question describes the scene as it was.
    assert.deepEqual(await loopOf(app, 9), before);
    await clickButton(app, SAVE_QUESTION, 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`, 30000);
    await importedInto(app, 9);
    assert.equal((await loopOf(app, 9)).has_audio, true);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    // The package was saved before the import.
    assert.deepEqual(pick((await readScene(target)).rows.find((r) => r.index === 9)), pick(await readScene(pedal.demoPackage).then((s) => s.rows.find((r) => r.index === 9))));
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
});

test('a WAV dropped on a row under the unsaved-changes question of an open waits: Cancel, and it goes into that memory; Discard, and it is refused with its reason', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = writeWav(scratch('wav'), 'waiting.wav', { seconds: 2 });
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await connectPedal(app);
    const modals = await watchModals(app);
    const openAsked = async () => {
      await openMemory(app, 1);
      await typeInto(app, '[data-campo-nombre]', `EDIT${Date.now() % 1000}`);
      await app.page.waitForSelector('[data-sin-guardar]', { timeout: 10000 });
      await app.ctl({ op: 'openUrls', urls: [pathToFileURL(pedal.demoPackage).href] });
      await dialog(app, 'cambios-sin-guardar');
      assert.equal(await textOf(app, '[data-dialogo="cambios-sin-guardar"] [data-dialogo-texto]'), 'If you open another scene, your changes will be lost.');
    };

    await openAsked();
    const before = await loopOf(app, 9);
    assert.equal(before.has_audio, false);
    await dropOn(app, 9, wav, { atNumber: true });
    await sleep(500);
    assert.deepEqual(await loopOf(app, 9), before, 'nothing imported under the question');
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Cancel');
    await importedInto(app, 9);
    assert.equal((await loopOf(app, 9)).has_audio, true);
    assert.equal(await app.page.$('[data-nombre-escena]'), null, 'the pedal\'s scene is still shown');

    await openAsked();
    await dropOn(app, 10, wav, { atNumber: true });
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Discard');
    await waitForText(app, '[data-nombre-escena]', 'Demo', 20000);
    await waitForText(app, '[data-error-banner]', 'Nothing was imported: another scene was opened before the import could start.', 20000);
    assert.equal(await app.page.$('[data-dialogo]'), null);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
});

/**
 * Waits until the window has been idle for `quietMs` (no busy mark, no dialog, nothing held),
 * answering each fit question that comes with Leave as is.
 */
async function idle(app, quietMs = 2500, timeout = 60000) {
  const deadline = Date.now() + timeout;
  let since = Date.now();
  while (Date.now() - since < quietMs) {
    assert.ok(Date.now() < deadline, 'the window never came to rest');
    if (await app.page.$(FIT)) {
      await clickButton(app, FIT, 'Leave as is');
      await noDialog(app, 'encaje');
    }
    if (await app.page.$('[data-ocupado], [data-dialogo], [data-held-cover]')) since = Date.now();
    await sleep(100);
  }
}

/** Saves the window's scene as a package at `target` through its dialogs. */
async function saveTo(app, target) {
  app.queueDialogAnswers([target]);
  await click(app, '[data-guardar]');
  await dialog(app, 'guardar-con-audio', 20000);
  await clickButton(app, SAVE_QUESTION, 'Save');
  await waitForText(app, '[data-guardado]', `Saved to ${target}`, 30000);
}

test('a33.wav, b20.wav, then a33.wav again dropped on memory 6 during a save\'s plan: each is imported in turn, and the package saved afterwards holds a33.wav there', async (t) => {
  const pedal = mountedDemoPedal();
  const dir = scratch('wav');
  const a33 = writeWav(dir, 'a33.wav', { seconds: 2 });
  const b20 = writeWav(dir, 'b20.wav', { seconds: 3 });
  const before = path.join(scratch('save'), 'Before.vandrelico');
  const after = path.join(scratch('save'), 'After.vandrelico');
  const env = { VANDRELICO_TEST_SLOW_COMMANDS: 'plan_audio_save=3000,import_audio_to_memory=1000' };
  await withApp(t, { volumes: pedal.volumes, env }, async (app) => {
    await openDemo(app, pedal);
    const modals = await watchModals(app);
    app.queueDialogAnswers([before]);
    await click(app, '[data-guardar]');
    await app.page.waitForSelector('[data-held-cover]', { timeout: 10000 });
    for (const file of [a33, b20, a33]) await dropOn(app, 6, file);
    await dialog(app, 'guardar-con-audio', 20000);
    await clickButton(app, SAVE_QUESTION, 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${before}`, 30000);
    await idle(app);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.equal((await loopOf(app, 6)).duration_seconds, 2);
    await saveTo(app, after);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
  const saved = (await readScene(after)).rows.find((r) => r.index === 6);
  assert.deepEqual({ has_audio: saved.has_audio, duration_seconds: saved.duration_seconds }, { has_audio: true, duration_seconds: 2 });
});

const QUIT_HINT = 'If you close Vandrelico, your changes will be lost.';

const quitBehind = [
  ['a dropped WAV imports', async (app, wav) => {
    await dropOn(app, 9, wav);
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
  }, async () => {}],
  ['a dropped WAV waits under the settings', async (app, wav) => {
    await app.ctl({ op: 'trigger', id: 'ajustes' });
    await app.page.waitForSelector('[data-ajustes]', { visible: true, timeout: 5000 });
    await dropOn(app, 9, wav, { atNumber: true });
  }, async (app) => {
    await app.page.keyboard.press('Escape');
    await app.page.waitForSelector('[data-ajustes]', { hidden: true, timeout: 5000 });
  }],
];

for (const [what, begin, free] of quitBehind) {
  test(`a quit on a saved scene while ${what} waits for the import, then asks; Save first keeps the loop in the package and ends the program`, async (t) => {
    const pedal = mountedDemoPedal();
    const wav = writeWav(scratch('wav'), 'late.wav', { seconds: 2 });
    const target = path.join(scratch('save'), 'Imported.vandrelico');
    await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'import_audio_to_memory=3000' } }, async (app) => {
      const w = await app.waitUntilVisible();
      await openDemo(app, pedal);
      assert.equal((await loopOf(app, 9)).has_audio, false);
      await begin(app, wav);
      await closeRequest(w.winId);
      await sleep(1000);
      assert.equal(app.proc.exitCode, null, 'the program waits for the import');
      await free(app);
      await importedInto(app, 9);
      await dialog(app, 'cambios-sin-guardar', 20000);
      assert.equal(await textOf(app, '[data-dialogo="cambios-sin-guardar"] [data-dialogo-texto]'), QUIT_HINT);
      await app.screenshot(`${t.name} (question)`);
      app.queueDialogAnswers([target]);
      await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Save first');
      await dialog(app, 'guardar-con-audio', 20000);
      // The program may end before the click's last event is acknowledged.
      await clickButton(app, SAVE_QUESTION, 'Save').catch((e) => {
        if (!/Target closed|Session closed/.test(e.message)) throw e;
      });
      assert.deepEqual(await app.exited, { code: 0, signal: null });
    });
    assert.equal((await readScene(target)).rows.find((r) => r.index === 9).has_audio, true);
  });
}

const refusedTogether = [
  ['Write to pedal', '[data-escribir-pedal]',
    'Nothing was written: another scene was opened before the write could start, so the pedal is no longer connected. Connect it again to write to it.'],
  ['Save', '[data-guardar]', 'Nothing was saved: another scene was opened before the save could start.'],
];

for (const [what, button, reason] of refusedTogether) {
  test(`${what} and a drop during a slow open: both refusals stay on screen, and nothing reaches the disk`, async (t) => {
    const pedal = mountedDemoPedal();
    const wav = writeWav(scratch('wav'), 'refused.wav', { seconds: 2 });
    const target = path.join(scratch('save'), 'Never.vandrelico');
    const before = snapshot(pedal.volume);
    const demo = snapshot(pedal.demoPackage);
    await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'open_scene=4000' } }, async (app) => {
      await connectPedal(app);
      app.queueDialogAnswers([pedal.demoPackage]);
      await click(app, '[data-abrir]');
      await sleep(800);
      app.queueDialogAnswers([target]);
      await click(app, button);
      await dropOn(app, 9, wav);
      await waitForText(app, '[data-nombre-escena]', 'Demo', 20000);
      const banners = async () => app.page.$$eval('[data-error-banner]', (all) => all.map((b) => b.textContent.trim()));
      const both = [reason, 'Nothing was imported: another scene was opened before the import could start.'];
      await app.page.waitForFunction((n) => document.querySelectorAll('[data-error-banner]').length >= n, { timeout: 20000 }, 2);
      assert.deepEqual(await banners(), both);
      // Still both, a while later.
      await sleep(1500);
      assert.deepEqual(await banners(), both);
      assert.equal((await loopOf(app, 9)).has_audio, false);
      assert.equal(await app.page.$('[data-dialogo]'), null);
    });
    assert.deepEqual(snapshot(pedal.volume), before, 'nothing reached the pedal');
    assert.deepEqual(snapshot(pedal.demoPackage), demo, 'nothing reached the package');
    assert.deepEqual(readdirSync(path.dirname(target)), [], 'no package was written');
  });
}
