// A save and another scene opened while it is under way: the package never holds a scene other
// than the one the save began with, and the window says what happened. The plan of the save is
// held back so the other open lands while it runs.
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { withApp } from '../lib/harness.mjs';
import { driverSession, mountedDemoPedal, readScene, scratch, snapshot } from '../lib/pedal.mjs';
import { click, clickButton, connectPedal, dialog, noDialog, textOf, waitForText } from '../lib/window.mjs';

const slowPlan = { VANDRELICO_TEST_SLOW_COMMANDS: 'plan_audio_save=3000' };

const shape = (scene) => ({
  rows: scene.rows.map((r) => [r.index, r.name, r.tempo_tenths, r.has_audio, r.duration_seconds]),
  songs: scene.songs.map((s) => [s.name, s.first, s.last]),
});

function wavHashes(folder) {
  return [...snapshot(folder).entries()].filter(([k]) => /\.wav$/i.test(k)).map(([, v]) => v.sha).sort();
}

/** Another scene than the pedal's: its demo package with memory 1 renamed, saved as Other.vandrelico. */
async function otherPackage(pedal) {
  const target = path.join(scratch('other'), 'Other.vandrelico');
  const session = driverSession();
  try {
    for (const [cmd, args] of [
      ['open_scene', { path: pedal.demoPackage }],
      ['edit_memory_field', { index: 1, section: 'NAME', field: 'NAME', value: 'OTHER' }],
      ['save_scene', { path: target }],
    ]) {
      const answer = await session.call(cmd, args);
      assert.ok('reply' in answer, `${cmd}: ${JSON.stringify(answer)}`);
    }
  } finally {
    session.end();
  }
  return target;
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

test('a pedal connected while a save is planned stops the save: nothing is written and the window says so', async (t) => {
  const pedal = mountedDemoPedal();
  const other = await otherPackage(pedal);
  const stale = path.join(scratch('save'), 'Stale.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: slowPlan }, async (app) => {
    app.queueDialogAnswers([other]);
    await click(app, '[data-abrir]');
    await waitForText(app, memoryOne, /OTHER/);
    app.queueDialogAnswers([stale]);
    await saveUntilPlanning(app);
    // A connection is not held by the save: the pedal's scene replaces the one being saved.
    await click(app, '[data-conectar-pedal]');
    await dialog(app, 'guardar-con-audio');
    await app.page.waitForFunction((s) => !/OTHER/.test(document.querySelector(s)?.textContent ?? 'OTHER'), { timeout: 20000 }, memoryOne);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-error-banner]', 'Nothing was saved: another scene was opened before the save could start.');
    await noDialog(app, 'guardar-con-audio');
    assert.equal(await app.page.$('[data-dialogo="guardando-escena"]'), null);
    assert.equal(await app.page.$('[data-guardado]'), null);
  });
  assert.equal(existsSync(stale), false);
});
