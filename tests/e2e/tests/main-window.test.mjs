// The main window in the real program: opening a pedal folder (toolbar, Connect), the memory list
// with its songs, selecting, the detail panel's editors, undo and redo by button and shortcut,
// the System tab, the question before an open loses edits, and packages from the system.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { App, sleep, withApp } from '../lib/harness.mjs';
import {
  cells, chooseSettings, demo, emptyVolumes, fullPedal, mountedPedal, openFromToolbar, openGroup, openPanel, panelShows,
  settled, shortcut, text, typeInto, waitForRows, withModifier,
} from '../lib/scenes.mjs';

// Every byte of a pedal's databases, to show that nothing reached the pedal.
function databases(pedal) {
  const dir = path.join(pedal, 'ROLAND', 'DATA');
  return Object.fromEntries(readdirSync(dir).sort().map((f) => [f, readFileSync(path.join(dir, f)).toString('base64')]));
}

async function backendRows(app) {
  return JSON.parse((await app.invoke('list_memories', {})).payload);
}

async function expectSceneShown(app) {
  const { page } = app;
  const rows = await backendRows(app);
  const withLoop = rows.filter((r) => r.has_audio).length;
  const review = rows.filter((r) => r.needs_review).length;
  assert.equal(rows.length, 99);
  assert.equal(await text(page, '[data-contador]'), `${withLoop} / 99`);
  const footer = await text(page, '[data-pie]');
  assert.match(footer, new RegExp(`${withLoop} with loop`));
  assert.match(footer, new RegExp(`${99 - withLoop} empty`));
  assert.match(footer, new RegExp(`${review} needs? review`));
  const banner = await page.$$eval('[data-aviso][role="status"]', (b) => b.map((e) => e.textContent));
  assert.ok(banner.some((b) => b.includes('2 memories have a problem with their audio')), JSON.stringify(banner));
  // Names, tempos and the two audio problems, as the list draws them.
  assert.deepEqual((await cells(page, 1)).slice(0, 2), ['01', 'VERSE 1']);
  assert.equal((await cells(page, 2))[3], '120.5');
  assert.equal((await cells(page, 99))[1], 'INTRO 99');
  assert.equal(await page.$eval('tr[data-memoria="5"] [data-audio-issue]', (e) => e.getAttribute('data-audio-issue')), 'missing');
  assert.equal(await page.$eval('tr[data-memoria="7"] [data-audio-issue]', (e) => e.getAttribute('data-audio-issue')), 'truncated');
}

test('a pedal folder opened from the toolbar shows its 99 memories, in English and Spanish', async (t) => {
  const pedal = fullPedal();
  const before = databases(pedal);
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    await app.waitUntilVisible();
    // Choosing one of the pedal's RC0 files opens the folder that holds ROLAND.
    await openFromToolbar(app, path.join(pedal, 'ROLAND', 'DATA', 'MEMORY1.RC0'), 99);
    const [asked] = app.dialogRequests();
    assert.deepEqual(asked.filters, [{ name: 'Vandrelico', extensions: ['vandrelico', 'RC0', 'rc0'] }]);
    await expectSceneShown(app);
    assert.equal(await app.page.$('[data-nombre-escena]'), null, 'a pedal folder is no package');
    assert.equal(await app.page.$eval('[data-pedal-estado]', (e) => e.getAttribute('data-pedal-estado')), 'sin');
    await chooseSettings(app.page, { language: 'es' });
    await app.page.waitForFunction(() => document.querySelector('tr[data-memoria="2"]')?.textContent.includes('120,5'));
    assert.equal(await text(app.page, '[role="tab"][aria-selected="true"]'), 'Memorias');
  });
  assert.deepEqual(databases(pedal), before, 'opening reads the pedal and writes nothing');
});

test('Connect finds the pedal mounted in the volumes folder and shows its scene', async (t) => {
  const { volumes, pedal } = mountedPedal();
  await withApp(t, { volumes }, async (app) => {
    await app.waitUntilVisible();
    await app.page.click('[data-conectar-pedal]');
    await waitForRows(app.page, 99, 20000);
    await expectSceneShown(app);
    await app.page.waitForSelector('[data-desconectar-pedal]');
    assert.equal(await app.page.$('[data-conectar-pedal]'), null);
    assert.equal(await app.page.$eval('[data-pedal-estado]', (e) => e.getAttribute('data-pedal-estado')), 'conectado');
    assert.deepEqual(app.dialogRequests(), [], 'a mounted pedal needs no folder dialog');
  });
  assert.ok(readdirSync(path.join(pedal, 'ROLAND', 'DATA')).includes('MEMORY1.RC0'));
});

test('without the pedal on USB, Connect lets the user choose its folder', async (t) => {
  const pedal = fullPedal();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    await app.waitUntilVisible();
    app.queueDialogAnswers([pedal]);
    await app.page.click('[data-conectar-pedal]');
    await waitForRows(app.page, 99, 20000);
    const [asked] = app.dialogRequests();
    assert.equal(asked.directory, true);
    await app.page.waitForSelector('[data-desconectar-pedal]');
    assert.equal(await app.page.$('[data-error-banner]'), null);
  });
});

test('the demo package opens with its songs, which fold, unfold and ungroup', async (t) => {
  const { pkg } = demo();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    await app.waitUntilVisible();
    await openFromToolbar(app, pkg, 99);
    assert.equal(await text(app.page, '[data-nombre-escena]'), 'Demo');
    const songs = await app.page.$$eval('tr[data-cancion]', (rows) => rows.map((r) => r.textContent));
    assert.equal(songs.length, 2);
    assert.match(songs[0], /Demo song/);
    assert.match(songs[1], /Jams/);
    const fold = 'tr[data-cancion] button[aria-expanded]';
    await app.page.click(fold);
    await waitForRows(app.page, 94);
    assert.equal(await app.page.$eval(fold, (b) => b.getAttribute('aria-expanded')), 'false');
    await app.page.click(fold);
    await waitForRows(app.page, 99);
    // Ungrouping a song from its header row is an edit like any other.
    const jams = await app.page.$$eval('tr[data-cancion]', (rows) => rows[1].getAttribute('data-cancion'));
    await app.page.click(`[data-cancion-desagrupar="${jams}"]`);
    await app.page.waitForFunction(() => document.querySelectorAll('tr[data-cancion]').length === 1);
    await app.page.waitForSelector('[data-sin-guardar]');
    await app.page.click('[data-deshacer]');
    await app.page.waitForFunction(() => document.querySelectorAll('tr[data-cancion]').length === 2);
    await settled(app.page);
  });
});

test('select, open a memory, edit it, and undo and redo by button and shortcut', async (t) => {
  const pedal = fullPedal();
  const before = databases(pedal);
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pedal, 99);

    // Batch selection: Shift-click 3 (anchor), Shift-click 6, Control-click 4 out.
    await withModifier(page, 'Shift', () => page.click('tr[data-memoria="3"]'));
    await withModifier(page, 'Shift', () => page.click('tr[data-memoria="6"]'));
    await withModifier(page, 'Control', () => page.click('tr[data-memoria="4"]'));
    const batch = await page.$$eval('tr[data-en-lote="true"]', (rows) => rows.map((r) => Number(r.getAttribute('data-memoria'))));
    assert.deepEqual(batch, [3, 5, 6]);
    // By keyboard: Space takes 6 out and anchors there; Shift+ArrowDown makes the range 6–7.
    await page.focus('tr[data-memoria="6"]');
    await page.keyboard.press('Space');
    await withModifier(page, 'Shift', () => page.keyboard.press('ArrowDown'));
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-memoria') === '7');
    const keyed = await page.$$eval('tr[data-en-lote="true"]', (rows) => rows.map((r) => Number(r.getAttribute('data-memoria'))));
    assert.deepEqual(keyed, [6, 7]);

    // A click opens the memory; the panel takes the focus. Arrows in the list step the panel on.
    await openPanel(page, 2);
    assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute('data-panel-detalle')), true);
    assert.deepEqual(await page.$$('tr[data-en-lote="true"]'), [], 'opening a memory empties the batch');
    await page.focus('tr[data-memoria="2"]');
    await page.keyboard.press('ArrowDown');
    await panelShows(page, 3);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-memoria')), '3', 'the list keeps the focus');
    await page.keyboard.press('ArrowUp');
    await panelShows(page, 2);

    // The name.
    await typeInto(page, '#campo-nombre', 'NEW NAME');
    await page.waitForFunction(() => document.querySelector('tr[data-memoria="2"]')?.textContent.includes('NEW NAME'));
    await page.waitForSelector('[data-sin-guardar]');
    // The tempo: a refusal shows under the field and changes nothing.
    await openGroup(page, 'MASTER');
    const tempo = 'aside[data-panel-detalle] input[data-campo-numero="Tempo"]';
    assert.equal(await page.$eval(tempo, (i) => i.value), '120.5');
    await typeInto(page, tempo, '120');
    await page.waitForSelector('aside[data-panel-detalle] [data-campo-error]');
    assert.equal(await text(page, 'aside[data-panel-detalle] [data-campo-error]'), 'That value is not valid for this setting. The previous one was kept.');
    assert.equal(await page.$('[data-error-banner]'), null);
    // The refusal is drawn in the language shown, also after a switch.
    const refusalReads = (words) =>
      page.waitForFunction((w) => document.querySelector('aside[data-panel-detalle] [data-campo-error]')?.textContent === w, {}, words);
    await chooseSettings(page, { language: 'es' });
    await refusalReads('Ese valor no es válido para este ajuste. Se mantiene el anterior.');
    await chooseSettings(page, { language: 'en' });
    await refusalReads('That value is not valid for this setting. The previous one was kept.');
    assert.equal((await cells(page, 2))[3], '120.5');
    await typeInto(page, tempo, '98.5');
    await page.waitForFunction(() => document.querySelector('tr[data-memoria="2"] td:nth-child(4)')?.textContent === '98.5');
    assert.equal(await page.$('aside[data-panel-detalle] [data-campo-error]'), null);
    // An enum, from its list.
    const dub = 'aside[data-panel-detalle] button[data-campo-enum="DubMode"]';
    await page.click(dub);
    await page.waitForSelector('[data-desplegable-lista]');
    await page.click('[data-desplegable-lista] [data-opcion="1"]');
    await page.waitForFunction((s) => document.querySelector(s)?.textContent === 'REPLACE', {}, dub);

    // Undo by button, then Control+Z with the focus in a text field, then redo both ways.
    await page.click('[data-deshacer]');
    await page.waitForFunction((s) => document.querySelector(s)?.textContent === 'OVERDUB', {}, dub);
    await page.focus('#campo-nombre');
    await shortcut(page, 'z');
    await page.waitForFunction((s) => document.querySelector(s)?.value === '120.5', {}, tempo);
    assert.equal((await cells(page, 2))[3], '120.5');
    await shortcut(page, 'z', { shift: true });
    await page.waitForFunction((s) => document.querySelector(s)?.value === '98.5', {}, tempo);
    await shortcut(page, 'y');
    await page.waitForFunction((s) => document.querySelector(s)?.textContent === 'REPLACE', {}, dub);
    await page.click('[data-rehacer]').catch(() => {});  // nothing left to redo: the button is disabled
    assert.equal(await page.$eval('[data-rehacer]', (b) => b.disabled), true);

    // Back to the opened state: the unsaved mark goes away.
    for (let i = 0; i < 3; i++) {
      await page.click('[data-deshacer]');
      await sleep(150);
    }
    await page.waitForFunction(() => !document.querySelector('[data-sin-guardar]'));
    assert.equal((await cells(page, 2))[1], 'CHORUS 2');
    await page.waitForFunction(() => document.querySelector('#campo-nombre')?.value === 'CHORUS 2');

    // Under a dialog the shortcuts do nothing.
    await typeInto(page, '#campo-nombre', 'AGAIN');
    await page.waitForSelector('[data-sin-guardar]');
    await page.click('[data-ajustes-abrir]');
    await page.waitForSelector('[role="dialog"]');
    await shortcut(page, 'z');
    await sleep(400);
    assert.equal((await cells(page, 2))[1], 'AGAIN');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    // Escape closes the panel and the list takes the focus back on its row.
    await page.focus('aside[data-panel-detalle]');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('aside[data-panel-detalle]'));
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-memoria')), '2');
  });
  assert.deepEqual(databases(pedal), before, 'edits stay in the program until a save or a write');
});

test('a system setting edited in the System tab is undone from the Memories tab', async (t) => {
  const pedal = fullPedal();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pedal, 99);
    await page.click('#tab-system');
    const contrast = '[data-vista-sistema] input[data-campo-numero="Contrast"]';
    await page.waitForSelector(contrast);
    const was = await page.$eval(contrast, (i) => i.value);
    const next = was === '7' ? '8' : '7';
    await typeInto(page, contrast, next);
    await page.waitForSelector('[data-sin-guardar]');
    assert.equal(await page.$eval(contrast, (i) => i.value), next);
    await page.click('#tab-memories');
    await waitForRows(page, 99);
    await page.click('[data-deshacer]');
    await page.waitForFunction(() => !document.querySelector('[data-sin-guardar]'));
    await page.click('#tab-system');
    await page.waitForFunction((s, v) => document.querySelector(s)?.value === v, {}, contrast, was);
  });
});

test('the toolbar Open asks before losing edits; cancel keeps the scene and its history', async (t) => {
  const pedal = fullPedal();
  const { pkg } = demo();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pedal, 99);
    await openPanel(page, 1);
    await typeInto(page, '#campo-nombre', 'KEEP ME');
    await page.waitForSelector('[data-sin-guardar]');
    app.queueDialogAnswers([pkg]);
    const dialogsBefore = app.dialogRequests().length;
    await page.click('[data-abrir]');
    await page.waitForSelector('[data-dialogo="cambios-sin-guardar"]');
    assert.match(await text(page, '[data-dialogo="cambios-sin-guardar"]'), /If you open another scene, your changes will be lost\./);
    assert.equal(app.dialogRequests().length, dialogsBefore, 'no file dialog before the answer');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    assert.equal((await cells(page, 1))[1], 'KEEP ME');
    assert.equal(await page.$eval('[data-deshacer]', (b) => b.disabled), false, 'the history is still there');
    // Discard opens the chosen package.
    await page.click('[data-abrir]');
    await page.waitForSelector('[data-dialogo="cambios-sin-guardar"]');
    const buttons = await page.$$('[data-dialogo="cambios-sin-guardar"] [data-dialogo-pie] button');
    const labels = await Promise.all(buttons.map((b) => b.evaluate((e) => e.textContent)));
    assert.deepEqual(labels, ['Cancel', 'Discard', 'Save first']);
    await buttons[1].click();
    await page.waitForFunction(() => document.querySelector('[data-nombre-escena]')?.textContent === 'Demo', { timeout: 15000 });
    assert.equal(await page.$('[data-sin-guardar]'), null);
  });
});

test('a package handed over by the system while the window is up opens in it', async (t) => {
  const { pkg } = demo();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    await app.waitUntilVisible();
    await app.ctl({ op: 'openUrls', urls: [pathToFileURL(pkg).href] });
    await app.page.waitForFunction(() => document.querySelector('[data-nombre-escena]')?.textContent === 'Demo', { timeout: 15000 });
    await waitForRows(app.page, 99);
    assert.equal(await app.page.$$eval('tr[data-cancion]', (r) => r.length), 2);
  });
});

test('a package handed over before the page loaded opens once the page is up', async (t) => {
  const { pkg } = demo();
  const app = await App.start({ connect: false, volumes: emptyVolumes() });
  try {
    for (let i = 0; i < 200; i++) {
      try { await app.ctl({ op: 'openUrls', urls: [pathToFileURL(pkg).href] }); break; } catch { await sleep(10); }
    }
    await app.connect();
    await app.page.waitForFunction(() => document.querySelector('[data-nombre-escena]')?.textContent === 'Demo', { timeout: 15000 });
    await waitForRows(app.page, 99);
  } finally {
    try { await app.screenshot(t.name); } catch { /* no display */ }
    await app.stop();
  }
});

test('a package named on the command line opens in the window; the first package wins', async (t) => {
  const { pkg } = demo();
  const pedal = fullPedal();
  // A pedal folder is no package: it is passed over, and of the two packages the first opens.
  const second = demo().pkg;
  await withApp(t, { args: [pedal, pkg, second], volumes: emptyVolumes() }, async (app) => {
    await app.page.waitForFunction(() => document.querySelector('[data-nombre-escena]')?.textContent === 'Demo', { timeout: 15000 });
    await waitForRows(app.page, 99);
    assert.equal(await app.page.$$eval('tr[data-cancion]', (r) => r.length), 2);
    assert.deepEqual((await app.heldScene()).origin, { kind: 'package', path: pkg });
  });
});
