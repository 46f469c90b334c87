// A pedal whose loop files are swapped for links after it was connected (another program, a hand
// edit): a save from the window keeps no byte of what the links lead to, and the package records
// those memories as missing audio.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { lstatSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { withApp } from '../lib/harness.mjs';
import { mountedDemoPedal, scratch, sineWav, snapshot } from '../lib/pedal.mjs';
import { click, clickButton, connectPedal, dialog, noDialog, textOf, waitForText } from '../lib/window.mjs';

const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const loop = (volume, m) => path.join(volume, 'ROLAND/WAVE', `00${m}_1`, `00${m}_1.WAV`);

test('a save after two loops were swapped for links to outside files holds neither', async (t) => {
  const pedal = mountedDemoPedal({ loops: 3 });
  const mine = path.join(scratch('outside'), 'mine.WAV');
  sineWav(mine, { seconds: 1 });
  const third = sha(loop(pedal.volume, 3));
  const target = path.join(scratch('save'), 'Linked.vandrelico');
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await connectPedal(app);
    rmSync(loop(pedal.volume, 1));
    symlinkSync(mine, loop(pedal.volume, 1));
    rmSync(loop(pedal.volume, 2));
    symlinkSync('/etc/passwd', loop(pedal.volume, 2));

    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    // Only memory 3's loop is still the pedal's own.
    assert.match(await textOf(app, '[data-dialogo="guardar-con-audio"] [data-dialogo-texto]'),
      /^1 audio file \([^)]+\) will be copied into the scene\.$/);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`);
    await noDialog(app, 'guardando-escena');
  });

  const held = [...snapshot(target).entries()];
  const hashes = held.map(([, v]) => v.sha);
  assert.ok(!hashes.includes(sha(mine)), 'the outside WAV was copied into the package');
  assert.ok(!hashes.includes(sha('/etc/passwd')), 'the system file was copied into the package');
  assert.deepEqual(held.filter(([k]) => /\.wav$/i.test(k)).map(([, v]) => v.sha), [third]);
  const manifest = JSON.parse(readFileSync(path.join(target, 'escena.json'), 'utf8'));
  for (const slot of [1, 2]) {
    const entry = manifest.audio.find((a) => a.slot === slot);
    assert.equal(entry.origin, 'device', `memory ${slot}`);
    assert.equal(entry.size_bytes, 0, `memory ${slot}`);
  }
  // The links themselves stay as they were.
  assert.ok(lstatSync(loop(pedal.volume, 1)).isSymbolicLink());
  assert.ok(lstatSync(loop(pedal.volume, 2)).isSymbolicLink());
});
