// A save and another scene opened or the pedal connected while it is under way: the package holds
// the scene the save began with, what was asked for meanwhile runs afterwards with the save's
// outcome still said, and never are two dialogs up at once. The plan (or the copy) of the save is
// held back so the other action lands while it runs.
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { withApp } from '../lib/harness.mjs';
import { mountedDemoPedal, otherPackage, readScene, scratch, snapshot } from '../lib/pedal.mjs';
import { click, clickButton, connectPedal, dialog, noDialog, openMemory, textOf, typeInto, waitForText, watchModals } from '../lib/window.mjs';

const slowPlan = { VANDRELICO_TEST_SLOW_COMMANDS: 'plan_audio_save=3000' };

const shape = (scene) => ({
  rows: scene.rows.map((r) => [r.index, r.name, r.tempo_tenths, r.has_audio, r.duration_seconds]),
  songs: scene.songs.map((s) => [s.name, s.first, s.last]),
});

function wavHashes(folder) {
  return [...snapshot(folder).entries()].filter(([k]) => /\.wav$/i.test(k)).map(([, v]) => v.sha).sort();
}

/** Clicks Save and waits until its plan runs (the busy mark), the destination answered from the queue. */
async function saveUntilPlanning(app) {
  await click(app, '[data-guardar]');
  await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
}

const memoryOne = 'tr[data-memoria="1"] td:nth-child(2)';

test('the toolbar Open clicked while a save is planned waits: the package holds the pedal scene, then the other opens', async (t) => {
  const pedal = mountedDemoPedal();
  const other = await otherPackage(pedal);
  const stale = path.join(scratch('save'), 'Stale.vandrelico');
  let pedalName;
  await withApp(t, { volumes: pedal.volumes, env: slowPlan }, async (app) => {
    await connectPedal(app);
    pedalName = await textOf(app, memoryOne);
    assert.doesNotMatch(pedalName, /OTHER/);
    app.queueDialogAnswers([stale, other]);
    await saveUntilPlanning(app);
    await click(app, '[data-abrir]');
    await dialog(app, 'guardar-con-audio');
    // The question is asked over the scene the save began with.
    assert.equal(await textOf(app, memoryOne), pedalName);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    // Then the Open goes on, and the save's outcome stays said.
    await waitForText(app, '[data-nombre-escena]', 'Other', 30000);
    await waitForText(app, memoryOne, /OTHER/);
    await noDialog(app, 'guardando-escena');
    assert.equal(await textOf(app, '[data-guardado]'), `Saved to ${stale}`);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(app.dialogRequests().map((d) => d.mode), ['save', 'open']);
  });
  const saved = await readScene(stale);
  assert.deepEqual(shape(saved), shape(await readScene(pedal.volume)));
  assert.equal(saved.rows.find((r) => r.index === 1).name, pedalName);
  assert.notDeepEqual(shape(saved), shape(await readScene(other)));
  assert.deepEqual(wavHashes(stale), wavHashes(path.join(pedal.volume, 'ROLAND/WAVE')));
});

const memoryTwo = 'tr[data-memoria="2"] td:nth-child(2)';

/** Opens the demo package from the toolbar and renames memory 2 without saving. */
async function demoWithRename(app, pedal) {
  app.queueDialogAnswers([pedal.demoPackage]);
  await click(app, '[data-abrir]');
  await waitForText(app, '[data-nombre-escena]', 'Demo', 20000);
  await openMemory(app, 2);
  await typeInto(app, '[data-campo-nombre]', 'RENAMED');
  await waitForText(app, memoryTwo, /RENAMED/);
}

/** The pedal's scene on screen: its memory 2, the pedal connected, no package named. */
async function pedalSceneShown(app, pedalTwo) {
  await app.page.waitForSelector('[data-pedal-estado="conectado"]', { timeout: 20000 });
  await waitForText(app, memoryTwo, pedalTwo, 20000);
}

test('Connect clicked while a save plans waits: the save ends, then the pedal connects, one dialog at a time', async (t) => {
  const pedal = mountedDemoPedal();
  const pedalTwo = (await readScene(pedal.volume)).rows.find((r) => r.index === 2).name;
  const target = path.join(scratch('save'), 'Renamed.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: slowPlan }, async (app) => {
    await demoWithRename(app, pedal);
    const modals = await watchModals(app);
    app.queueDialogAnswers([target]);
    await saveUntilPlanning(app);
    await click(app, '[data-conectar-pedal]');
    await dialog(app, 'guardar-con-audio');
    // The question is asked over the scene the save began with, and alone.
    assert.match(await textOf(app, memoryTwo), /RENAMED/);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`, 30000);
    // Nothing is unsaved after the save: the connection goes on without asking.
    await pedalSceneShown(app, pedalTwo);
    assert.equal(await textOf(app, '[data-guardado]'), `Saved to ${target}`);
    assert.equal(await app.page.$('[data-dialogo]'), null);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
    assert.deepEqual(app.dialogRequests().map((d) => d.mode), ['open', 'save']);
  });
  const saved = await readScene(target);
  assert.match(saved.rows.find((r) => r.index === 2).name, /RENAMED/);
  assert.ok(existsSync(path.join(target, 'escena.json')));
  assert.deepEqual(wavHashes(target), wavHashes(pedal.demoPackage));
});

test('Connect clicked while a save plans, the save cancelled: the connection asks then, and Save first saves and connects', async (t) => {
  const pedal = mountedDemoPedal();
  const pedalTwo = (await readScene(pedal.volume)).rows.find((r) => r.index === 2).name;
  const target = path.join(scratch('save'), 'Renamed.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: slowPlan }, async (app) => {
    await demoWithRename(app, pedal);
    const modals = await watchModals(app);
    app.queueDialogAnswers([target]);
    await saveUntilPlanning(app);
    await click(app, '[data-conectar-pedal]');
    await dialog(app, 'guardar-con-audio');
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Cancel');
    // Only now the connection runs, and asks.
    await dialog(app, 'cambios-sin-guardar', 20000);
    assert.equal(await textOf(app, '[data-dialogo="cambios-sin-guardar"] [data-dialogo-texto]'), 'If you connect the pedal, your changes will be lost.');
    assert.equal(existsSync(target), false);
    app.queueDialogAnswers([target]);
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Save first');
    // The save's question comes alone; the connection's comes back only if the save does not end.
    await dialog(app, 'guardar-con-audio', 20000);
    assert.equal(await app.page.$('[data-dialogo="cambios-sin-guardar"]'), null);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await pedalSceneShown(app, pedalTwo);
    assert.equal(await app.page.$('[data-dialogo]'), null);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
    assert.deepEqual(app.dialogRequests().map((d) => d.mode), ['open', 'save', 'save']);
  });
  const saved = await readScene(target);
  assert.match(saved.rows.find((r) => r.index === 2).name, /RENAMED/);
  assert.deepEqual(wavHashes(target), wavHashes(pedal.demoPackage));
});

test('a package handed over by the system while a save copies opens afterwards, the banner of the save kept', async (t) => {
  const pedal = mountedDemoPedal();
  const other = await otherPackage(pedal);
  const target = path.join(scratch('save'), 'Renamed.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'save_scene=3000' } }, async (app) => {
    await demoWithRename(app, pedal);
    const modals = await watchModals(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await dialog(app, 'guardando-escena');
    await app.ctl({ op: 'openUrls', urls: [pathToFileURL(other).href] });
    await waitForText(app, '[data-nombre-escena]', 'Other', 30000);
    await waitForText(app, memoryOne, /OTHER/);
    assert.equal(await textOf(app, '[data-guardado]'), `Saved to ${target}`);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
  const saved = await readScene(target);
  assert.match(saved.rows.find((r) => r.index === 2).name, /RENAMED/);
  assert.doesNotMatch(saved.rows.find((r) => r.index === 1).name, /OTHER/);
});
