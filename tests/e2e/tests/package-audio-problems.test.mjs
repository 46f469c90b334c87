// A pedal's audio problems travel with its package: a pedal folder whose memory 4 has no WAV and
// memory 5 a WAV cut short is saved as a package from the window, and the package opened again
// shows both problems as the pedal did; the manifest on disk records them.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { withApp } from '../lib/harness.mjs';
import { readScene, scratch } from '../lib/pedal.mjs';
import { emptyVolumes, fullPedal, openFromToolbar } from '../lib/scenes.mjs';
import { click, clickButton, dialog, noDialog, waitForText } from '../lib/window.mjs';

const FRAMES = 44100;  // the fixture's one-second loop, as every memory with a loop declares it

/** The audio problems the list draws for memories 4 and 5, and the validation banner. */
async function shownProblems(app) {
  return app.page.evaluate(() => ({
    4: document.querySelector('tr[data-memoria="4"] [data-audio-issue]')?.getAttribute('data-audio-issue') ?? null,
    5: document.querySelector('tr[data-memoria="5"] [data-audio-issue]')?.getAttribute('data-audio-issue') ?? null,
    banner: [...document.querySelectorAll('[data-aviso][role="status"]')].map((e) => e.textContent),
  }));
}

async function expectProblemsShown(app) {
  await app.page.waitForSelector('tr[data-memoria="5"] [data-audio-issue]', { timeout: 15000 });
  const shown = await shownProblems(app);
  assert.equal(shown[4], 'missing');
  assert.equal(shown[5], 'truncated');
  assert.ok(shown.banner.some((b) => b.includes('2 memories have a problem with their audio')), JSON.stringify(shown.banner));
}

test('a pedal saved as a package keeps its missing and truncated loops when the package is opened', async (t) => {
  const pedal = fullPedal(undefined, { missing: 4, cut: 5 });
  const target = path.join(scratch('problems'), 'Problems.vandrelico');
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    await app.waitUntilVisible();
    await openFromToolbar(app, path.join(pedal, 'ROLAND', 'DATA', 'MEMORY1.RC0'), 99);
    await expectProblemsShown(app);

    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`);
    await noDialog(app, 'guardando-escena');

    await openFromToolbar(app, target);
    await app.page.waitForSelector('[data-nombre-escena]', { timeout: 15000 });
    await expectProblemsShown(app);
  });

  // On disk: memory 4 recorded where the pedal keeps its file, with no bytes and nothing copied;
  // memory 5's short file copied as it was, with the frames its memory declares.
  const manifest = JSON.parse(readFileSync(path.join(target, 'escena.json'), 'utf8'));
  const entry = (slot) => manifest.audio.find((a) => a.slot === slot);
  assert.deepEqual(entry(4), {
    slot: 4, origin: 'device', path: 'ROLAND/WAVE/004_1/004_1.WAV', size_bytes: 0, file_name: '004_1.WAV', declared_frames: FRAMES,
  });
  const five = entry(5);
  assert.equal(five.origin, 'embedded');
  assert.equal(five.declared_frames, FRAMES);
  const pedalFive = readFileSync(path.join(pedal, 'ROLAND', 'WAVE', '005_1', '005_1.WAV'));
  assert.equal(five.size_bytes, pedalFive.length);
  assert.ok(pedalFive.length < FRAMES * 8, 'the fixture cuts the file short of its declared samples');
  assert.deepEqual(readFileSync(path.join(target, five.path)), pedalFive);
  assert.throws(() => statSync(path.join(target, 'audio', '004_1')));

  // The back end reads the package's problems as the pedal's, row by row.
  const fromPedal = await readScene(pedal);
  const fromPackage = await readScene(target);
  assert.deepEqual(fromPackage.scene.validation, fromPedal.scene.validation);
  assert.deepEqual(Object.keys(fromPackage.scene.validation.issues), ['4', '5']);
  assert.deepEqual(fromPackage.rows.map((r) => [r.index, r.has_audio, r.audio_issue]), fromPedal.rows.map((r) => [r.index, r.has_audio, r.audio_issue]));
});
