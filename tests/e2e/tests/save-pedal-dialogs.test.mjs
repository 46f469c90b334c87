// The dialogs of the save and the pedal in the real window: an axe pass on each (no serious or
// critical violation) and a screenshot of each in English with the light theme, and of the write
// dialog in Spanish and French.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { withApp } from '../lib/harness.mjs';
import { axeCheck, describeViolations } from '../lib/axe.mjs';
import { mountedDemoPedal, scratch, sineWav } from '../lib/pedal.mjs';
import { chooseSettings, settled } from '../lib/scenes.mjs';
import { click, clickButton, connectPedal, dialog, noDialog, openMemory, typeInto, waitForText } from '../lib/window.mjs';

async function check(t, app, name) {
  await settled(app.page);
  t.diagnostic(await app.screenshot(`dialog-${name}`));
  const violations = await axeCheck(app.page);
  assert.equal(violations.length, 0, `${name}:\n${describeViolations(violations)}`);
}

/** The program with the save and the write held back, so their dialogs stay up a while. */
const slow = { VANDRELICO_TEST_SLOW_COMMANDS: 'save_scene=2500,write_scene_to_pedal=2500' };

async function rename(app, memory, name) {
  await openMemory(app, memory);
  await typeInto(app, '[data-campo-nombre]', name);
  await waitForText(app, `tr[data-memoria="${memory}"] td:nth-child(2)`, new RegExp(name));
  await app.page.keyboard.press('Escape');
}

test('the unsaved, save, progress, write and writing dialogs pass axe (light, English)', async (t) => {
  const pedal = mountedDemoPedal();
  await withApp(t, { volumes: pedal.volumes, env: slow }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await chooseSettings(page, { theme: 'light', language: 'en' });
    await connectPedal(app);
    await rename(app, 1, 'EDITED');

    await click(app, '[data-desconectar-pedal]');
    await dialog(app, 'cambios-sin-guardar');
    await check(t, app, 'cambios-sin-guardar');
    await clickButton(app, '[data-dialogo="cambios-sin-guardar"]', 'Cancel');
    await noDialog(app, 'cambios-sin-guardar');

    app.queueDialogAnswers([path.join(scratch('save'), 'Shots.vandrelico')]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    await check(t, app, 'guardar-con-audio');
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await dialog(app, 'guardando-escena');
    await check(t, app, 'guardando-escena');
    await waitForText(app, '[data-guardado]', /^Saved to /, 60000);

    await rename(app, 2, 'EDITED TOO');
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    await check(t, app, 'escribir-al-pedal');
    await clickButton(app, '[data-dialogo="escribir-al-pedal"]', 'Write');
    await dialog(app, 'escribiendo-pedal');
    await check(t, app, 'escribiendo-pedal');
    await waitForText(app, '[data-escrito-en-pedal]', /written to the pedal/, 60000);
  });
});

test('the last-write and pedal-file notices pass axe with their details open (light, English)', async (t) => {
  for (const [name, pedal] of [
    ['escritura-interrumpida', mountedDemoPedal({ interrupted: 'partial' })],
    ['aviso-archivo-pedal', mountedDemoPedal()],
  ]) {
    if (name === 'aviso-archivo-pedal') rmSync(path.join(pedal.volume, 'ROLAND/DATA/SYSTEM2.RC0'));
    await withApp(t, { volumes: pedal.volumes }, async (app) => {
      await app.waitUntilVisible();
      await chooseSettings(app.page, { theme: 'light', language: 'en' });
      await click(app, '[data-conectar-pedal]');
      await dialog(app, name);
      await click(app, `[data-dialogo="${name}"] details summary`);
      await check(t, app, name);
    });
  }
});

test('the failure form of a save passes axe (light, English)', async (t) => {
  const disk = scratch('tmpfs');
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=4m', 'tmpfs', disk], { stdio: 'ignore' });
  } catch {
    t.skip('cannot mount a tmpfs here');
    return;
  }
  t.after(() => { try { execFileSync('umount', [disk]); } catch { /* gone */ } });
  const pedal = mountedDemoPedal({ loops: 5, previewSeconds: 2 });
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await app.waitUntilVisible();
    await chooseSettings(app.page, { theme: 'light', language: 'en' });
    await connectPedal(app);
    app.queueDialogAnswers([path.join(disk, 'Full.vandrelico')]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio');
    const free = Number(execFileSync('df', ['--output=avail', '-B1', disk]).toString().trim().split('\n')[1]);
    writeFileSync(path.join(disk, 'filler'), Buffer.alloc(free - 256 * 1024));
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await dialog(app, 'guardando-escena-error');
    await check(t, app, 'guardando-escena-error');
  });
});

test('the write dialog in Spanish and French', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = sineWav(path.join(pedal.work, 'loop.wav'), { seconds: 1 });
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await app.waitUntilVisible();
    await chooseSettings(app.page, { theme: 'light' });
    await connectPedal(app);
    await rename(app, 1, 'EDITED');
    const imported = await app.invoke('import_audio_to_memory', { index: 3, sourcePath: wav });
    assert.equal(imported.kind, 'ok', imported.payload);
    for (const [language, cancel] of [['es', 'Cancelar'], ['fr', 'Annuler']]) {
      await chooseSettings(app.page, { language });
      await click(app, '[data-escribir-pedal]');
      await dialog(app, 'escribir-al-pedal');
      await check(t, app, `escribir-al-pedal-${language}`);
      await clickButton(app, '[data-dialogo="escribir-al-pedal"]', cancel);
      await noDialog(app, 'escribir-al-pedal');
    }
  });
});
