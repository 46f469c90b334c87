// One dialog at a time, whatever asks for it (the menu, its key, the system, the close button,
// the toolbar), and a save or a write that saves or writes what its dialog described: edits made
// while it plans change nothing, and what was asked for meanwhile runs afterwards, in order, each
// to its end. Every visible dialog is recorded at each frame; the plans are slowed as the other
// journeys slow them; what reached the pedal and the package is read back afterwards.
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { closeRequest, sleep, withApp } from '../lib/harness.mjs';
import { mountedDemoPedal, otherPackage, readScene, scratch, sineWav, snapshot } from '../lib/pedal.mjs';
import { click, clickButton, connectPedal, dialog, noDialog, openMemory, textOf, typeInto, waitForText, watchModals } from '../lib/window.mjs';

const WRITE = '[data-dialogo="escribir-al-pedal"]';
const UNSAVED = '[data-dialogo="cambios-sin-guardar"]';
const memoryTwo = 'tr[data-memoria="2"] td:nth-child(2)';
const memoryOne = 'tr[data-memoria="1"] td:nth-child(2)';

/** The WAV files under a folder, by path, with their hashes. */
const loops = (folder) => [...snapshot(folder).entries()].filter(([k]) => /\.wav$/i.test(k)).map(([k, v]) => [k, v.sha]).sort();

const rowOf = async (folder, index) => (await readScene(folder)).rows.find((r) => r.index === index);

async function centre(app, selector) {
  return app.page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  });
}

async function withControl(app, key) {
  await app.page.keyboard.down('Control');
  await app.page.keyboard.press(key);
  await app.page.keyboard.up('Control');
}

/**
 * What a person may do while a save or a write plans: undo and redo from the keyboard and the
 * toolbar, drop a WAV on memory 5 (through the shell, as a file from the desktop arrives), and
 * type into the panel's name field. None of it may reach the scene.
 */
async function meddle(app, wav) {
  assert.equal(await app.page.$eval('[data-deshacer]', (b) => b.disabled), true, 'Undo is off while the scene is held');
  for (const key of ['z', 'y', 'z']) await withControl(app, key);
  const at = await centre(app, 'tr[data-memoria="5"]');
  await app.ctl({ op: 'drag', kind: 'enter', paths: [wav], x: at.x, y: at.y });
  await app.ctl({ op: 'drag', kind: 'over', x: at.x, y: at.y });
  await app.ctl({ op: 'drag', kind: 'drop', x: at.x, y: at.y });
  const field = await centre(app, '[data-campo-nombre]');
  await app.page.mouse.click(field.x, field.y);
  await app.page.keyboard.type('XX');
  assert.equal(await app.page.evaluate(() => document.activeElement?.hasAttribute('data-campo-nombre') ?? false), false, 'the name field takes no focus');
  // Nor does the keyboard get in: from the toolbar, Tab passes over the list and the panel to the
  // status bar.
  await app.page.focus('[data-abrir]');
  let past = false;
  for (let i = 0; i < 25 && !past; i++) {
    await app.page.keyboard.press('Tab');
    const at = await app.page.evaluate(() => {
      const e = document.activeElement;
      return { inside: e?.closest('main, aside[data-panel-detalle]') != null, settings: e?.hasAttribute('data-ajustes-abrir') ?? false };
    });
    assert.equal(at.inside, false, `Tab ${i + 1} left the focus in the list or the panel`);
    past = at.settings;
  }
  assert.ok(past, 'Tab reaches the status bar');
  // Still planning: the dialog has not come yet.
  assert.equal(await app.page.$('[data-dialogo]'), null);
}

/** Opens the demo package from the toolbar and renames memory 2 without saving. */
async function demoEdited(app, pedal, name) {
  app.queueDialogAnswers([pedal.demoPackage]);
  await click(app, '[data-abrir]');
  await waitForText(app, '[data-nombre-escena]', 'Demo', 20000);
  await rename(app, name);
}

async function rename(app, name) {
  await openMemory(app, 2);
  await typeInto(app, '[data-campo-nombre]', name);
  await waitForText(app, memoryTwo, new RegExp(name));
}

/** Records, in order, each scene and pedal state the window shows (package name, pedal mark). */
async function watchScenes(app) {
  await app.page.evaluate(() => {
    const seen = [];
    const look = () => {
      const now = `${document.querySelector('[data-nombre-escena]')?.textContent?.trim() ?? '-'} | ${document.querySelector('[data-pedal-estado]')?.getAttribute('data-pedal-estado') ?? '-'}`;
      if (seen[seen.length - 1] !== now) seen.push(now);
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    look();
    window.__scenes = seen;
  });
  return () => app.page.evaluate(() => window.__scenes);
}

test('edits during a write\'s plan change nothing: the pedal gets the scene its dialog described', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = sineWav(path.join(pedal.work, 'dropped.wav'), { seconds: 1, hz: 330 });
  const fiveBefore = await rowOf(pedal.volume, 5);
  const loopsBefore = loops(pedal.volume);
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'pending_write=4000' } }, async (app) => {
    await connectPedal(app);
    await rename(app, 'EDITED');
    const modals = await watchModals(app);
    await click(app, '[data-escribir-pedal]');
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
    await meddle(app, wav);
    await dialog(app, 'escribir-al-pedal', 20000);
    assert.equal(await textOf(app, `${WRITE} [data-dialogo-texto]`), 'The memories on the pedal will be replaced.');
    assert.match(await textOf(app, memoryTwo), /EDITED/);
    await clickButton(app, WRITE, 'Write');
    await waitForText(app, '[data-escrito-en-pedal]', 'Memories written to the pedal.', 30000);
    await noDialog(app, 'escribiendo-pedal');
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
    assert.deepEqual(app.dialogRequests(), []);
  });
  assert.match((await rowOf(pedal.volume, 2)).name, /EDITED/);
  assert.deepEqual(await rowOf(pedal.volume, 5), fiveBefore);
  assert.deepEqual(loops(pedal.volume), loopsBefore);
});

test('edits during a save\'s plan change nothing: the package holds the scene its question described', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = sineWav(path.join(pedal.work, 'dropped.wav'), { seconds: 1, hz: 330 });
  const target = path.join(scratch('save'), 'Edited.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'plan_audio_save=4000' } }, async (app) => {
    await demoEdited(app, pedal, 'EDITED');
    const modals = await watchModals(app);
    app.queueDialogAnswers([target]);
    // Saved with its key from the name field, which then takes nothing more.
    await withControl(app, 's');
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
    await app.page.keyboard.type('ZZ');
    await app.page.keyboard.press('Enter');
    await meddle(app, wav);
    await dialog(app, 'guardar-con-audio', 20000);
    assert.match(await textOf(app, memoryTwo), /EDITED/);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${target}`, 30000);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
    assert.deepEqual(app.dialogRequests().map((d) => d.mode), ['open', 'save']);
  });
  const saved = await readScene(target);
  const demo = await readScene(pedal.demoPackage);
  // Memory 2 renamed, nothing typed after it; every other memory, 5 with its loop, as in the demo.
  assert.match(saved.rows.find((r) => r.index === 2).name, /^EDITED\s*$/);
  assert.deepEqual(saved.rows.filter((r) => r.index !== 2), demo.rows.filter((r) => r.index !== 2));
  assert.deepEqual(loops(target).map(([, sha]) => sha), loops(pedal.demoPackage).map(([, sha]) => sha));
});

test('Settings and the unsaved-changes questions never stack, whoever asks for them', async (t) => {
  const pedal = mountedDemoPedal();
  const other = await otherPackage(pedal);
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    const w = await app.waitUntilVisible();
    await demoEdited(app, pedal, 'EDITED');
    const modals = await watchModals(app);

    // The system hands over a package: its question; the menu's Settings and its key leave it alone.
    await app.ctl({ op: 'openUrls', urls: [pathToFileURL(other).href] });
    await dialog(app, 'cambios-sin-guardar');
    assert.equal(await textOf(app, `${UNSAVED} [data-dialogo-texto]`), 'If you open another scene, your changes will be lost.');
    await app.ctl({ op: 'trigger', id: 'ajustes' });
    await withControl(app, ',');
    await sleep(500);
    assert.equal(await app.page.$('[data-ajustes]'), null);
    await clickButton(app, UNSAVED, 'Discard');
    await waitForText(app, memoryOne, /OTHER/, 20000);
    await sleep(500);
    assert.equal(await app.page.$('[data-dialogo], [data-ajustes]'), null, 'nothing comes up afterwards');

    // With Settings up, a package from the system and the close button wait until it closes,
    // then ask one after the other.
    await rename(app, 'AGAIN');
    await app.ctl({ op: 'trigger', id: 'ajustes' });
    await app.page.waitForSelector('[data-ajustes]', { visible: true });
    await app.ctl({ op: 'openUrls', urls: [pathToFileURL(pedal.demoPackage).href] });
    // The page takes the package from the shell with a request of its own: it has it before the close.
    await sleep(1000);
    await closeRequest(w.winId);
    await sleep(800);
    assert.equal(await app.page.$('[data-dialogo]'), null, 'no question over the settings');
    await app.page.keyboard.press('Escape');
    await app.page.waitForSelector('[data-ajustes]', { hidden: true });
    await dialog(app, 'cambios-sin-guardar');
    assert.equal(await textOf(app, `${UNSAVED} [data-dialogo-texto]`), 'If you open another scene, your changes will be lost.');
    await clickButton(app, UNSAVED, 'Cancel');
    await waitForText(app, `${UNSAVED} [data-dialogo-texto]`, 'If you close Vandrelico, your changes will be lost.');
    await clickButton(app, UNSAVED, 'Cancel');
    await noDialog(app, 'cambios-sin-guardar');
    assert.match(await textOf(app, memoryTwo), /AGAIN/);
    assert.match(await textOf(app, memoryOne), /OTHER/);
    assert.equal(app.proc.exitCode, null, 'still running');
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
});

test('Connect, Settings and a package from the system asked for while a save plans run after it, in order, each to its end', async (t) => {
  const pedal = mountedDemoPedal();
  const other = await otherPackage(pedal);
  const target = path.join(scratch('save'), 'Edited.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'plan_audio_save=4000' } }, async (app) => {
    await demoEdited(app, pedal, 'EDITED');
    const modals = await watchModals(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
    await click(app, '[data-conectar-pedal]');
    await app.ctl({ op: 'trigger', id: 'ajustes' });
    // The page takes a package from the system through the back end, which the plan keeps busy:
    // it arrives after the settings were asked for.
    await app.ctl({ op: 'openUrls', urls: [pathToFileURL(other).href] });
    await dialog(app, 'guardar-con-audio', 20000);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Cancel');
    // The save did not happen, so each asks in its turn: the connection, the settings, the open.
    await dialog(app, 'cambios-sin-guardar', 20000);
    assert.equal(await textOf(app, `${UNSAVED} [data-dialogo-texto]`), 'If you connect the pedal, your changes will be lost.');
    await clickButton(app, UNSAVED, 'Cancel');
    await app.page.waitForSelector('[data-ajustes]', { visible: true, timeout: 20000 });
    assert.equal(await app.page.$('[data-dialogo]'), null);
    await app.page.keyboard.press('Escape');
    await dialog(app, 'cambios-sin-guardar', 20000);
    assert.equal(await textOf(app, `${UNSAVED} [data-dialogo-texto]`), 'If you open another scene, your changes will be lost.');
    await clickButton(app, UNSAVED, 'Discard');
    await waitForText(app, memoryOne, /OTHER/, 20000);
    await sleep(500);
    assert.equal(await app.page.$('[data-dialogo], [data-ajustes]'), null, 'nothing comes up afterwards');
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
    assert.deepEqual(app.dialogRequests().map((d) => d.mode), ['open', 'save']);
  });
  assert.equal(existsSync(target), false);
});

test('after a save, a held Connect and a package from the system both run: the pedal connects, then the package opens', async (t) => {
  const pedal = mountedDemoPedal();
  const other = await otherPackage(pedal);
  const target = path.join(scratch('save'), 'Edited.vandrelico');
  await withApp(t, { volumes: pedal.volumes, env: { VANDRELICO_TEST_SLOW_COMMANDS: 'plan_audio_save=4000' } }, async (app) => {
    await demoEdited(app, pedal, 'EDITED');
    const modals = await watchModals(app);
    app.queueDialogAnswers([target]);
    await click(app, '[data-guardar]');
    await app.page.waitForSelector('[data-ocupado]', { timeout: 10000 });
    const scenes = await watchScenes(app);
    await click(app, '[data-conectar-pedal]');
    await app.ctl({ op: 'openUrls', urls: [pathToFileURL(other).href] });
    await dialog(app, 'guardar-con-audio', 20000);
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, memoryOne, /OTHER/, 30000);
    await sleep(500);
    const seen = await scenes();
    // The saved package, then the pedal's scene, then the package from the system, which stays.
    const pedalAt = seen.findIndex((s) => s.endsWith('| conectado'));
    const otherAt = seen.findIndex((s) => s.startsWith('Other |'));
    assert.ok(pedalAt > 0 && otherAt > pedalAt, seen.join(' → '));
    assert.ok(seen.slice(otherAt).every((s) => s.startsWith('Other |')), seen.join(' → '));
    assert.equal(seen[seen.length - 1], 'Other | sin', seen.join(' → '));
    assert.equal(await textOf(app, '[data-guardado]'), `Saved to ${target}`);
    assert.equal(await app.page.$('[data-dialogo]'), null);
    assert.deepEqual(await modals.most(), { most: 1, together: [] });
  });
  assert.match((await rowOf(target, 2)).name, /EDITED/);
});
