// Batch edits and songs in the real window: apply a value, replicate and rename by pattern over a
// selection, each one undo step; group a range that cuts a song; rename and ungroup; undo.
import test from 'node:test';
import assert from 'node:assert/strict';
import { sleep, withApp } from '../lib/harness.mjs';
import { command, demoScene, dialog, noDialog, openScene } from '../lib/scene-tools.mjs';

const names = async (app, from, to) =>
  (await command(app, 'list_memories')).filter((r) => r.index >= from && r.index <= to).map((r) => r.name);

async function level(app, index) {
  const detail = await command(app, 'get_memory', { index });
  return detail.fields.find((f) => f.section === 'TRACK1' && f.name === 'PlyLvl').raw;
}

const levels = async (app, from, to) => {
  const out = [];
  for (let i = from; i <= to; i++) out.push(await level(app, i));
  return out;
};

const songs = async (app) => (await command(app, 'list_songs')).map((s) => `${s.name} ${s.first}-${s.last}`);

async function until(check, what, timeout = 8000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last === true) return;
    await sleep(50);
  }
  assert.fail(`${what} never happened`);
}

const clickInDialog = (app, text) =>
  app.page.evaluate((t) => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === t).click(), text);

// The toolbar's Undo or Redo, once the edit state allows it.
async function history(app, which) {
  const selector = which === 'undo' ? '[data-deshacer]:not([disabled])' : '[data-rehacer]:not([disabled])';
  await app.page.waitForSelector(selector, { timeout: 5000 });
  await app.page.click(selector);
}

// Memories 4 to 8 in the batch: a click opens 4, a shift-click reaches 8.
async function selectFourToEight(app) {
  await app.page.click('tr[data-memoria="4"]');
  await app.page.keyboard.down('Shift');
  await app.page.click('tr[data-memoria="8"]');
  await app.page.keyboard.up('Shift');
  await app.page.waitForSelector('[data-barra-lote]');
}

test('batch edits are one undo step each, and songs are grouped, renamed, ungrouped and restored', async (t) => {
  const demo = await demoScene();
  await withApp(t, {}, async (app) => {
    await openScene(app, demo.package);
    await selectFourToEight(app);
    assert.equal(await app.page.$eval('[data-barra-lote]', (e) => e.textContent.includes('5 memories selected')), true);

    // Apply value: LEVEL 150 in five memories, typed and committed with Enter.
    const levelsBefore = await levels(app, 4, 8);
    await app.page.click('[data-lote-aplicar]');
    await dialog(app, 'aplicar-valor');
    await app.page.select('[data-lote-campo]', 'TRACK1/PlyLvl');
    await app.page.click('[data-campo-numero]', { clickCount: 3 });
    await app.page.keyboard.type('150');
    await app.page.keyboard.press('Enter');
    assert.equal(await app.page.$eval('[data-dialogo-texto]', (e) => e.textContent), 'LEVEL will be set to 150 in 5 memories.');
    await app.screenshot('batch-apply-value');
    await clickInDialog(app, 'Apply');
    await noDialog(app, 'aplicar-valor');
    await until(async () => (await levels(app, 4, 8)).every((v) => v === '150'), 'LEVEL 150 in 4-8');
    await history(app, 'undo');
    await until(async () => JSON.stringify(await levels(app, 4, 8)) === JSON.stringify(levelsBefore), 'one undo restoring every LEVEL');
    await history(app, 'redo');
    await until(async () => (await levels(app, 4, 8)).every((v) => v === '150'), 'the redo');

    // Replicate memory 4 onto the others.
    const namesBefore = await names(app, 4, 8);
    await app.page.click('[data-lote-replicar]');
    await dialog(app, 'replicar');
    await app.page.select('[data-lote-origen]', '4');
    assert.equal(await app.page.$eval('[data-dialogo-texto]', (e) => e.textContent), 'Memory 4 will be copied onto 4 memories, without its audio.');
    await app.screenshot('batch-replicate');
    await clickInDialog(app, 'Replicate');
    await noDialog(app, 'replicar');
    await until(async () => (await names(app, 4, 8)).every((n) => n === namesBefore[0]), 'the copy of memory 4');
    assert.equal((await command(app, 'list_memories')).find((r) => r.index === 5).has_audio, true, 'each keeps its own audio');
    await history(app, 'undo');
    await until(async () => JSON.stringify(await names(app, 4, 8)) === JSON.stringify(namesBefore), 'one undo restoring the names');
    await history(app, 'redo');

    // Rename by pattern.
    await app.page.click('[data-lote-renombrar]');
    await dialog(app, 'renombrar');
    await app.page.type('[data-lote-prefijo]', 'Take');
    assert.equal(await app.page.$eval('[data-dialogo-texto]', (e) => e.textContent), '5 memories will be named from Take 1 to Take 5.');
    await app.screenshot('batch-rename');
    await clickInDialog(app, 'Rename');
    await noDialog(app, 'renombrar');
    await until(async () => (await names(app, 4, 8)).join() === 'Take 1,Take 2,Take 3,Take 4,Take 5', 'the new names');
    await history(app, 'undo');
    await until(async () => (await names(app, 4, 8)).every((n) => n === namesBefore[0]), 'one undo restoring the copied names');
    await history(app, 'redo');
    await until(async () => (await names(app, 4, 8))[0] === 'Take 1', 'the redo');

    // Group 4-8, which cuts "Demo song" (1-5): the conflict first, then both song rows.
    const songsBefore = await songs(app);
    assert.deepEqual(songsBefore, ['Demo song 1-5', 'Jams 10-12']);
    await app.page.click('[data-lote-agrupar]');
    await dialog(app, 'agrupar');
    await app.page.type('[data-cancion-nombre]', 'Middle');
    await app.screenshot('batch-group');
    await clickInDialog(app, 'Group');
    await app.page.waitForSelector('[data-dialogo="agrupar"] [data-dialogo-consecuencia]');
    assert.equal(
      await app.page.$eval('[data-dialogo-consecuencia]', (e) => e.textContent),
      'The range overlaps the song Demo song. Those memories will leave it.',
    );
    await app.screenshot('batch-group-conflict');
    await clickInDialog(app, 'Group anyway');
    await noDialog(app, 'agrupar');
    await until(async () => (await songs(app)).join() === 'Demo song 1-3,Middle 4-8,Jams 10-12', 'the new song');
    await app.page.waitForFunction(() => document.querySelectorAll('tr[data-cancion]').length === 3);
    assert.equal(await app.page.$('[data-barra-lote]'), null, 'the selection is emptied');

    // Rename the new song, then ungroup it.
    const middle = (await command(app, 'list_songs')).find((s) => s.name === 'Middle');
    await app.page.click(`[data-cancion-renombrar="${middle.id}"]`);
    await dialog(app, 'renombrar-cancion');
    assert.equal(await app.page.$eval('[data-cancion-nombre]', (e) => e.value), 'Middle');
    await app.screenshot('song-rename');
    await app.page.click('[data-cancion-nombre]', { clickCount: 3 });
    await app.page.keyboard.type('Bridge');
    await clickInDialog(app, 'Rename');
    await noDialog(app, 'renombrar-cancion');
    await until(async () => (await songs(app)).includes('Bridge 4-8'), 'the renamed song');
    await app.page.click(`[data-cancion-desagrupar="${middle.id}"]`);
    await until(async () => (await songs(app)).join() === 'Demo song 1-3,Jams 10-12', 'the ungrouped song');

    // Three undos: the ungroup, the rename and the grouping.
    for (let i = 0; i < 3; i++) {
      const before = (await songs(app)).join();
      await history(app, 'undo');
      await until(async () => (await songs(app)).join() !== before, `undo ${i + 1}`);
    }
    assert.deepEqual(await songs(app), songsBefore);
    await app.page.waitForFunction(() => document.querySelectorAll('tr[data-cancion]').length === 2);
  });
});

for (const [language, title] of [
  ['es', 'Renombrar memorias'],
  ['fr', 'Renommer les mémoires'],
]) {
  test(`the rename dialog in ${language}`, async (t) => {
    const demo = await demoScene();
    await withApp(t, {}, async (app) => {
      await app.page.waitForSelector('[data-abrir]', { timeout: 15000 });
      await app.page.evaluate((l) => localStorage.setItem('vandrelico-language', l), language);
      await app.page.reload();
      await openScene(app, demo.pedal);
      await selectFourToEight(app);
      await app.page.click('[data-lote-renombrar]');
      const frame = await dialog(app, 'renombrar');
      await app.page.type('[data-lote-prefijo]', 'Estribillo largo');
      assert.equal(await frame.evaluate((d) => d.getAttribute('aria-label')), title);
      assert.match(await app.page.$eval('[data-dialogo-texto]', (e) => e.textContent), /Estribillo 1.*Estribillo 5/);
      await app.screenshot(`batch-rename-${language}`);
    });
  });
}
