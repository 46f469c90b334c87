// An axe-core pass over the detail panel with its player and over every audio, batch and song
// dialog, in both themes: no serious or critical violation.
import test from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/harness.mjs';
import { axeCheck, describeViolations } from '../lib/axe.mjs';
import { chooseSettings, settled } from '../lib/scenes.mjs';
import { demoScene, dialog, noDialog, openScene, showMemory, tempDir, writeWav } from '../lib/scene-tools.mjs';

async function expectClean(page, where) {
  await settled(page);
  const violations = await axeCheck(page);
  assert.equal(violations.length, 0, `${where}:\n${describeViolations(violations)}`);
}

async function closeDialog(app, name) {
  await app.page.keyboard.press('Escape');
  await noDialog(app, name);
}

test('the panel with its player and every audio, batch and song dialog pass axe in both themes', async (t) => {
  const demo = await demoScene();
  const files = tempDir('axe');
  await withApp(t, {}, async (app) => {
    const { page } = app;
    await openScene(app, demo.package);
    for (const theme of ['dark', 'light']) {
      await chooseSettings(page, { theme });
      await showMemory(app, 1);
      await page.waitForSelector('[data-reproducir]:not([disabled])', { timeout: 10000 });
      await expectClean(page, `panel with the player, ${theme}`);

      await showMemory(app, 4);
      app.queueDialogAnswers([writeWav(files, `${theme} 120bpm.wav`, { seconds: 4 })]);
      await page.click('[data-audio-panel] [data-importar]');
      await dialog(app, 'encaje');
      await expectClean(page, `fit dialog, ${theme}`);
      await closeDialog(app, 'encaje');

      await page.keyboard.down('Shift');
      await page.click('tr[data-memoria="8"]');
      await page.keyboard.up('Shift');
      for (const [button, name] of [
        ['[data-lote-aplicar]', 'aplicar-valor'],
        ['[data-lote-replicar]', 'replicar'],
        ['[data-lote-renombrar]', 'renombrar'],
        ['[data-lote-agrupar]', 'agrupar'],
      ]) {
        await page.click(button);
        await dialog(app, name);
        await expectClean(page, `${name}, ${theme}`);
        if (name === 'agrupar') {
          await page.type('[data-cancion-nombre]', 'Cut');
          await page.evaluate(() => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Group').click());
          await page.waitForSelector('[data-dialogo-consecuencia]');
          await expectClean(page, `agrupar with its conflict, ${theme}`);
        }
        await closeDialog(app, name);
      }

      await page.click('[data-cancion-renombrar]');
      await dialog(app, 'renombrar-cancion');
      await expectClean(page, `renombrar-cancion, ${theme}`);
      await closeDialog(app, 'renombrar-cancion');
      await page.click('[data-lote-limpiar]');
    }
  });
});
