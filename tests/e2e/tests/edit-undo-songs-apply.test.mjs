// Three things a musician does within minutes, in the real window: undo a tempo right after typing
// it, scroll a list where songs and loose memories alternate, and look at what Apply value is about
// to do while typing its value.
import test from 'node:test';
import assert from 'node:assert/strict';
import { sleep, withApp } from '../lib/harness.mjs';
import { axeCheck, describeViolations } from '../lib/axe.mjs';
import { cells, demo, emptyVolumes, fullPedal, openFromToolbar, openGroup, openPanel, settled, shortcut, typeInto } from '../lib/scenes.mjs';
import { command } from '../lib/scene-tools.mjs';

const TEMPO = 'aside[data-panel-detalle] input[data-campo-numero="Tempo"]';

const tempoRaw = async (app, index) =>
  (await command(app, 'get_memory', { index })).fields.find((f) => f.section === 'MASTER' && f.name === 'Tempo').raw;

test('Control+Z right after a typed tempo undoes it, 30 times in a row, whenever the key lands', async (t) => {
  const pedal = fullPedal();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pedal, 99);
    await openPanel(page, 2);
    await openGroup(page, 'MASTER');
    assert.equal(await page.$eval(TEMPO, (i) => i.value), '120.5');
    // A slower page leaves more room between the edit's answers and the panel's redraw, where the
    // key is most likely to find a value that was sent already.
    await page.emulateCPUThrottling(4);

    for (let i = 0; i < 30; i++) {
      await typeInto(page, TEMPO, '104.5');
      // The key at different moments of the edit's answers: at once, the moment the row shows the
      // value (the panel's reload and the edit state still arriving), and a little after.
      const moment = i % 3;
      if (moment > 0) {
        await page.waitForFunction(() => document.querySelector('tr[data-memoria="2"] td:nth-child(4)')?.textContent === '104.5', {
          polling: 'mutation',
          timeout: 10000,
        });
        if (moment === 2) await sleep(i % 7);
      }
      await shortcut(page, 'z');
      await page.waitForFunction(
        (s) =>
          document.querySelector('tr[data-memoria="2"] td:nth-child(4)')?.textContent === '120.5' &&
          document.querySelector(s)?.value === '120.5' &&
          document.querySelector('[data-deshacer]')?.disabled === true,
        { timeout: 10000 },
        TEMPO,
      ).catch(async (e) => {
        const state = await command(app, 'edit_state');
        assert.fail(`try ${i + 1}: the undo left row ${(await cells(page, 2))[3]}, field ${await page.$eval(TEMPO, (x) => x.value)}, back end ${JSON.stringify(state)} (${e.message})`);
      });
      const state = await command(app, 'edit_state');
      assert.deepEqual(state, { can_undo: false, can_redo: true, dirty: false }, `try ${i + 1}`);
    }
    await page.emulateCPUThrottling(null);
    // The back end agrees with the window: the stored tempo, the row, and nothing left to undo.
    assert.equal(await tempoRaw(app, 2), '1205');
    const row = (await command(app, 'list_memories')).find((r) => r.index === 2);
    assert.equal(row.tempo_tenths, 1205);
    assert.equal((await cells(page, 2))[3], '120.5');
    assert.equal(await page.$('[data-sin-guardar]'), null);
  });
});

// The list's scrolling box, and where each song header and memory row stands in it.
async function layout(page) {
  return page.evaluate(() => {
    const scroller = document.querySelector('table[role="grid"]').parentElement;
    const box = scroller.getBoundingClientRect();
    const rect = (e) => {
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom };
    };
    return {
      box: { top: box.top, bottom: box.bottom },
      scrollTop: scroller.scrollTop,
      // A header is drawn by its cell, which is what a sticky rule would move.
      headers: [...document.querySelectorAll('tr[data-cancion]')].map((h) => ({ id: h.getAttribute('data-cancion'), ...rect(h.cells[0]) })),
      rows: [...document.querySelectorAll('tr[data-memoria]')].map((r) => ({ index: Number(r.getAttribute('data-memoria')), ...rect(r) })),
    };
  });
}

async function scrollListTo(page, top) {
  await page.evaluate((y) => {
    document.querySelector('table[role="grid"]').parentElement.scrollTop = y;
  }, top);
  await settled(page);
}

test('song headers never stand over memories outside their song, and their buttons stay reachable', async (t) => {
  const { pkg } = demo();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pkg, 99);
    const songs = await command(app, 'list_songs');
    assert.deepEqual(songs.map((s) => [s.name, s.first, s.last]), [['Demo song', 1, 5], ['Jams', 10, 12]]);
    const songOf = new Map(songs.map((s) => [String(s.id), s]));

    // Scroll through the first 20 memories a few pixels at a time: at every step no header may
    // overlap a row of another song or of none.
    const end = (await layout(page)).rows.find((r) => r.index === 20).bottom;
    for (let y = 0; y < end; y += 13) {
      await scrollListTo(page, y);
      const { box, scrollTop, headers, rows } = await layout(page);
      for (const h of headers) {
        const song = songOf.get(h.id);
        const top = Math.max(h.top, box.top);
        const bottom = Math.min(h.bottom, box.bottom);
        if (bottom - top < 1) continue;
        for (const r of rows) {
          if (r.index >= song.first && r.index <= song.last) continue;
          const overlap = Math.min(bottom, r.bottom) - Math.max(top, r.top);
          assert.ok(overlap < 1, `scrolled ${scrollTop}: the header of ${song.name} covers memory ${r.index} by ${overlap}px`);
        }
      }
    }

    // Each song's Rename and Ungroup are the topmost element where they are drawn.
    for (const song of songs) {
      for (const attr of ['data-cancion-renombrar', 'data-cancion-desagrupar']) {
        const hit = await page.evaluate((sel) => {
          const b = document.querySelector(sel);
          b.scrollIntoView({ block: 'center' });
          const r = b.getBoundingClientRect();
          return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b;
        }, `[${attr}="${song.id}"]`);
        assert.ok(hit, `${attr} of ${song.name} is covered`);
      }
    }
    // And they work: Rename of the first song opens its dialog while the second song is in view.
    await scrollListTo(page, 0);
    await page.click(`[data-cancion-renombrar="${songs[0].id}"]`);
    await page.waitForSelector('[data-dialogo="renombrar-cancion"]');
    assert.equal(await page.$eval('[data-cancion-nombre]', (e) => e.value), 'Demo song');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));

    const violations = await axeCheck(page);
    assert.equal(violations.length, 0, describeViolations(violations));
    // The end picture: the second song's header with loose memories above and below it.
    const jams = (await layout(page)).headers.find((h) => h.id === String(songs[1].id));
    await scrollListTo(page, jams.top - (await layout(page)).box.top - 160);
  });
});

test("Apply value's summary changes when the editor commits, not while the value is typed", async (t) => {
  const { pkg } = demo();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pkg, 99);
    await page.click('tr[data-memoria="14"]');
    await page.keyboard.down('Shift');
    await page.click('tr[data-memoria="16"]');
    await page.keyboard.up('Shift');
    await page.click('[data-lote-aplicar]');
    await page.waitForSelector('[data-dialogo="aplicar-valor"]');
    await page.select('[data-lote-campo]', 'MASTER/Tempo');
    const summary = () => page.$eval('[data-dialogo-texto]', (e) => e.textContent);
    const start = 'TEMPO will be set to 40.0 in 3 memories.';
    assert.equal(await summary(), start);

    const value = '[data-dialogo="aplicar-valor"] input[data-campo-numero]';
    await typeInto(page, value, '150.5', null);
    await settled(page);
    assert.equal(await summary(), start, 'typing alone chooses nothing');
    await app.screenshot('apply-value-typed-not-committed');
    await page.keyboard.press('Enter');
    await page.waitForFunction((s) => document.querySelector('[data-dialogo-texto]')?.textContent === s, {}, 'TEMPO will be set to 150.5 in 3 memories.');
    assert.ok(await page.$('[data-dialogo="aplicar-valor"]'), 'Enter commits the value and applies nothing');

    // A new text counts once the field is left; the dialog's Apply button is what leaving reaches.
    await typeInto(page, value, '98.5', null);
    await settled(page);
    assert.equal(await summary(), 'TEMPO will be set to 150.5 in 3 memories.');
    await page.keyboard.press('Tab');
    await page.waitForFunction((s) => document.querySelector('[data-dialogo-texto]')?.textContent === s, {}, 'TEMPO will be set to 98.5 in 3 memories.');

    // Clicking Apply with a text still being typed leaves the field first: what is applied is what
    // the summary then says.
    await typeInto(page, value, '132.5', null);
    const apply = await page.evaluateHandle(() => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Apply'));
    await apply.asElement().click();
    await page.waitForFunction(() => !document.querySelector('[data-dialogo="aplicar-valor"]'));
    const rows = await command(app, 'list_memories');
    assert.deepEqual(rows.filter((r) => r.index >= 13 && r.index <= 17).map((r) => [r.index, r.tempo_tenths]), [
      [13, rows[12].tempo_tenths],
      [14, 1325],
      [15, 1325],
      [16, 1325],
      [17, rows[16].tempo_tenths],
    ]);
    assert.notEqual(rows[12].tempo_tenths, 1325);
    await page.waitForFunction(() => document.querySelector('tr[data-memoria="15"] td:nth-child(4)')?.textContent === '132.5');
  });
});
