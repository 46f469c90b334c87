// Things a musician does within minutes, in the real window: undo a tempo right after typing it,
// scroll a list where songs and loose memories alternate, scroll through a long song with its header
// kept at the top, fold it from there and step into and out of songs with the arrows, and look at
// what Apply value is about to do while typing its value.
import { execFileSync } from 'node:child_process';
import test from 'node:test';
import assert from 'node:assert/strict';
import { sleep, withApp } from '../lib/harness.mjs';
import { axeCheck, describeViolations } from '../lib/axe.mjs';
import { cells, chooseSettings, demo, emptyVolumes, fullPedal, openFromToolbar, openGroup, openPanel, panelShows, settled, shortcut, typeInto, withModifier } from '../lib/scenes.mjs';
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

// The list's scrolling box, and where each song header and memory row stands in it (in the window).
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
      // A header is drawn by its cell, which the list moves down while its song is scrolled through.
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

// At every scroll position: no header covers a row outside its song, and while a row of a song is
// at the top of the list (with room under it for the header) that song's header is drawn there.
function checkHeaders(where, { box, headers, rows }, songOf) {
  for (const h of headers) {
    const song = songOf.get(h.id);
    const top = Math.max(h.top, box.top);
    const bottom = Math.min(h.bottom, box.bottom);
    if (bottom - top < 1) continue;
    for (const r of rows) {
      if (r.index >= song.first && r.index <= song.last) continue;
      const overlap = Math.min(bottom, r.bottom) - Math.max(top, r.top);
      assert.ok(overlap < 1, `${where}: the header of ${song.name} covers memory ${r.index} by ${overlap}px`);
    }
  }
  const atTop = rows.find((r) => r.top <= box.top + 0.5 && r.bottom > box.top + 0.5);
  const song = atTop && [...songOf.values()].find((s) => atTop.index >= s.first && atTop.index <= s.last);
  if (!song) return;
  const header = headers.find((h) => h.id === String(song.id));
  const last = rows.find((r) => r.index === song.last);
  const height = header.bottom - header.top;
  if (last.bottom - box.top >= height) {
    assert.ok(Math.abs(header.top - box.top) < 1, `${where}: memory ${atTop.index} is at the top but the header of ${song.name} stands at ${header.top - box.top}px`);
  } else {
    assert.ok(Math.abs(header.bottom - last.bottom) < 1, `${where}: the header of ${song.name} leaves with memory ${song.last}`);
  }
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
    // overlap a row of another song or of none, and the header of the song at the top is drawn
    // there until the song's last memory pushes it away.
    const end = (await layout(page)).rows.find((r) => r.index === 20).bottom;
    for (let y = 0; y < end; y += 13) {
      await scrollListTo(page, y);
      checkHeaders(`scrolled ${y}`, await layout(page), songOf);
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

// Scrolls the list so that the top of memory `index` is at the top of the list, or as near as the
// list's end lets it come.
async function scrollRowToTop(page, index) {
  const { box, scrollTop, rows } = await layout(page);
  const row = rows.find((r) => r.index === index);
  const end = await page.evaluate(() => {
    const scroller = document.querySelector('table[role="grid"]').parentElement;
    return scroller.scrollHeight - scroller.clientHeight;
  });
  const target = scrollTop + row.top - box.top;
  await scrollListTo(page, Math.min(target, end));
  const after = await layout(page);
  const top = after.rows.find((r) => r.index === index).top - after.box.top;
  if (target <= end) assert.ok(Math.abs(top) < 1, `memory ${index} at the top`);
  else assert.ok(top > 0 && after.scrollTop >= end - 1, `memory ${index} as near the top as the list's end lets it`);
  return after;
}

// What the user finds at a point of the window: the memory row or the song header under it.
const hitAt = (page, x, y) =>
  page.evaluate(
    (px, py) => {
      const e = document.elementFromPoint(px, py);
      const row = e?.closest('tr');
      return { memory: row?.getAttribute('data-memoria') ?? null, song: row?.getAttribute('data-cancion') ?? null };
    },
    x,
    y,
  );

// Groups memories `first` to `last` into a song, as the user does: a click, a Shift+click, Group,
// and "Group anyway" when the range cuts other songs.
async function groupAsUser(page, first, last, name) {
  await page.click(`tr[data-memoria="${first}"]`);
  await withModifier(page, 'Shift', () => page.click(`tr[data-memoria="${last}"]`));
  await page.waitForFunction((n) => document.querySelectorAll('tr[data-en-lote]').length === n, {}, last - first + 1);
  await page.click('[data-lote-agrupar]');
  await page.waitForSelector('[data-dialogo="agrupar"]');
  await page.type('[data-cancion-nombre]', name);
  const press = (label) =>
    page.evaluate((l) => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === l).click(), label);
  await press('Group');
  await page.waitForFunction(() => !document.querySelector('[role="dialog"]') || document.querySelector('[data-dialogo-consecuencia]'));
  if (await page.$('[role="dialog"]')) await press('Group anyway');
  await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
}

test('a long song keeps its header at the top while it is scrolled through, and only over its own memories', async (t) => {
  const { pkg } = demo();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    const shown = await app.waitUntilVisible();
    await openFromToolbar(app, pkg, 99);

    await groupAsUser(page, 60, 90, 'Long set');
    await page.waitForFunction(() => document.querySelectorAll('tr[data-cancion]').length === 3);
    const songs = await command(app, 'list_songs');
    const long = songs.find((s) => s.name === 'Long set');
    assert.deepEqual([long.first, long.last], [60, 90]);
    const songOf = new Map(songs.map((s) => [String(s.id), s]));
    const header = `tr[data-cancion="${long.id}"]`;
    const rename = `[data-cancion-renombrar="${long.id}"]`;

    for (const index of [70, 80]) {
      const seen = await scrollRowToTop(page, index);
      checkHeaders(`memory ${index} at the top`, seen, songOf);
      const drawn = seen.headers.find((h) => h.id === String(long.id));
      assert.ok(Math.abs(drawn.top - seen.box.top) < 1, `the header stands at the top with memory ${index} there`);
      // Its Rename button is what the user reaches there, and it works.
      const hit = await page.$eval(rename, (b) => {
        const r = b.getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b;
      });
      assert.ok(hit, `Rename is the topmost element at its centre with memory ${index} at the top`);
      await app.screenshot(`song-header-at-top-${index}`);
      await page.click(rename);
      await page.waitForSelector('[data-dialogo="renombrar-cancion"]');
      assert.equal(await page.$eval('[data-cancion-nombre]', (e) => e.value), 'Long set');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
      assert.equal((await layout(page)).scrollTop, seen.scrollTop, 'the dialog left the list where it was');
    }

    // The fold button works from the keyboard where the header is drawn: Space folds the song,
    // which takes its header back to its place, and Space again brings its memories back.
    const fold = `${header} button[aria-expanded]`;
    const before = (await layout(page)).scrollTop;
    await page.focus(fold);
    await settled(page);
    assert.equal((await layout(page)).scrollTop, before, 'focusing the drawn header scrolls nothing');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => !document.querySelector('tr[data-memoria="75"]'));
    assert.equal(await page.$eval(fold, (b) => b.getAttribute('aria-expanded')), 'false');
    await settled(page);
    const folded = await layout(page);
    const own = await page.$eval(header, (tr) => tr.getBoundingClientRect().top);
    assert.equal(folded.headers.find((h) => h.id === String(long.id)).top, own, 'a folded header stands in its place');
    checkHeaders('folded', folded, songOf);
    await page.keyboard.press('Space');
    await page.waitForSelector('tr[data-memoria="75"]');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-expanded')), 'true');

    // The arrows never leave the focused memory under the header: ArrowUp onto memory 70, which
    // the header covers, scrolls it out from under the header.
    await scrollRowToTop(page, 70);
    await page.click('tr[data-memoria="72"]');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-memoria') === '70');
    await settled(page);
    const stepped = await layout(page);
    checkHeaders('ArrowUp onto memory 70', stepped, songOf);
    const over = stepped.headers.find((h) => h.id === String(long.id));
    const focused = stepped.rows.find((r) => r.index === 70);
    assert.ok(Math.abs(over.top - stepped.box.top) < 1 && focused.top >= over.bottom - 0.5, 'memory 70 shows whole under the header');

    // The screen with the header drawn at the top passes the accessibility check, and Tab from the
    // header's fold button reaches its Rename button there.
    await scrollRowToTop(page, 80);
    const violations = await axeCheck(page);
    assert.equal(violations.length, 0, describeViolations(violations));
    await page.focus(fold);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-cancion-renombrar')), String(long.id));

    // In the smallest window the list scrolls far enough for the song's last memory to reach the
    // top, where the header is pushed up with it.
    execFileSync('xdotool', ['windowsize', String(shown.winId), '900', '600']);
    await page.waitForFunction(() => window.innerHeight <= 600);
    await settled(page);

    // Past the song's last memory its header has gone with it: memories 91 and 95, scrolled up as
    // far as the list goes, are what the user finds at their top edge, in every cell.
    for (const index of [91, 95]) {
      const seen = await scrollRowToTop(page, index);
      checkHeaders(`memory ${index} at the top`, seen, songOf);
      const drawn = seen.headers.find((h) => h.id === String(long.id));
      assert.ok(drawn.bottom <= seen.rows.find((r) => r.index === 90).bottom + 0.5, `the header stays on memory 90 with ${index} near the top`);
      // The cells the narrow list shows (the others are scrolled out to its right).
      const cellsAt = await page.$$eval(`tr[data-memoria="${index}"] td`, (tds) => {
        const box = tds[0].closest('table').parentElement.getBoundingClientRect();
        return tds
          .map((td) => {
            const r = td.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + 2];
          })
          .filter(([x]) => x > box.left && x < box.right);
      });
      assert.ok(cellsAt.length >= 3, `the list shows ${cellsAt.length} cells of memory ${index}`);
      for (const [x, y] of cellsAt) assert.deepEqual(await hitAt(page, x, y), { memory: String(index), song: null }, `memory ${index} near the top`);
      if (index === 91) await app.screenshot('song-header-gone-91');
    }

    // Memory 90 partly past the top: the header is pushed up with it, its bottom on 90's bottom.
    const ninety = await scrollRowToTop(page, 90);
    await scrollListTo(page, ninety.scrollTop + 24);
    const pushed = await layout(page);
    checkHeaders('memory 90 partly gone', pushed, songOf);
    const pushedHeader = pushed.headers.find((h) => h.id === String(long.id));
    assert.ok(pushedHeader.top < pushed.box.top - 1, 'the header is pushed up');
    assert.ok(Math.abs(pushedHeader.bottom - pushed.rows.find((r) => r.index === 90).bottom) < 1, 'the header leaves with memory 90');
    await app.screenshot('song-header-pushed-up');

    // From memory 55 to the list's end in small steps, each position checked.
    const from = (await scrollRowToTop(page, 55)).scrollTop;
    const to = (await scrollRowToTop(page, 99)).scrollTop;
    for (let y = from; y <= to + 11; y += 11) {
      await scrollListTo(page, y);
      checkHeaders(`scrolled ${y}`, await layout(page), songOf);
    }

    // The end picture: the header at the top over memory 84, loose memories below the song.
    checkHeaders('the end', await scrollRowToTop(page, 84), songOf);
  });
});

// The focused memory after an arrow key: whole in the list, clear of the header drawn at the top,
// and reached by the least scroll that shows it (no more than a header and a row), not by a jump.
async function stepWithArrow(page, key, to, songOf, where) {
  const before = await layout(page);
  await page.keyboard.press(key);
  await page.waitForFunction((n) => document.activeElement?.getAttribute('data-memoria') === String(n), {}, to);
  await settled(page);
  const after = await layout(page);
  checkHeaders(where, after, songOf);
  const row = after.rows.find((r) => r.index === to);
  assert.ok(row.top >= after.box.top - 0.5 && row.bottom <= after.box.bottom + 0.5, `${where}: memory ${to} shows whole`);
  for (const h of after.headers) {
    const overlap = Math.min(h.bottom, row.bottom) - Math.max(h.top, row.top);
    assert.ok(overlap < 1, `${where}: a song header covers memory ${to} by ${overlap}px`);
  }
  // The least scroll: down until its bottom is on the list's, or up until its top is a header's
  // height under the list's top in a song (where the header is drawn), or on it outside one.
  const was = before.rows.find((r) => r.index === to);
  const headerHeight = before.headers[0].bottom - before.headers[0].top;
  const cover = [...songOf.values()].some((s) => to >= s.first && to <= s.last) ? headerHeight : 0;
  const least = Math.max(0, was.bottom - before.box.bottom) - Math.max(0, before.box.top + cover - was.top);
  const moved = after.scrollTop - before.scrollTop;
  assert.ok(Math.abs(moved - least) < 1, `${where}: the list moved ${moved}px, where ${least}px shows memory ${to}`);
  assert.ok(Math.abs(moved) <= headerHeight + (was.bottom - was.top) + 1, `${where}: the list moved ${moved}px, more than a header and a row`);
  return after;
}

// Focuses memory `index` as the user does, with a click where it shows; the panel that opens is
// closed again, which gives the focus back to the row.
async function focusRow(page, index) {
  await page.click(`tr[data-memoria="${index}"]`);
  await panelShows(page, index);
  await page.keyboard.press('Escape');
  await page.waitForFunction((n) => document.activeElement?.getAttribute('data-memoria') === String(n) && !document.querySelector('aside[data-panel-detalle]'), {}, index);
  await settled(page);
}

test('a song folded from the header drawn at the top keeps its header at the top, and the arrows step into and out of songs by one row', async (t) => {
  const { pkg } = demo();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pkg, 99);
    await groupAsUser(page, 5, 35, 'Long set');
    await groupAsUser(page, 40, 51, 'Later');
    const songs = await command(app, 'list_songs');
    // "Demo song" loses memory 5 and "Jams" (10-12) goes into the long song.
    assert.deepEqual(songs.map((s) => [s.name, s.first, s.last]), [['Demo song', 1, 4], ['Long set', 5, 35], ['Later', 40, 51]]);
    const [, long, later] = songs;
    const songOf = new Map(songs.map((s) => [String(s.id), s]));
    const header = (song) => `tr[data-cancion="${song.id}"]`;
    await page.waitForSelector(header(later));

    for (const theme of ['dark', 'light']) {
      await chooseSettings(page, { theme });

      // Memory 20 at the top, under the header of its song drawn there; a click on that header's
      // fold button folds the song, and the header stays at the top in its own place, with the
      // memories after the song under it.
      const under = await scrollRowToTop(page, 20);
      checkHeaders(`${theme}: memory 20 at the top`, under, songOf);
      assert.ok(Math.abs(under.headers.find((h) => h.id === String(long.id)).top - under.box.top) < 1, 'the header is drawn over memory 20');
      await page.click(`${header(long)} button[aria-expanded]`);
      await page.waitForFunction(() => !document.querySelector('tr[data-memoria="20"]'));
      await settled(page);
      const folded = await layout(page);
      checkHeaders(`${theme}: folded from the top`, folded, songOf);
      const drawn = folded.headers.find((h) => h.id === String(long.id));
      assert.ok(Math.abs(drawn.top - folded.box.top) < 1, `the folded header stands at the top, not ${drawn.top - folded.box.top}px from it`);
      assert.equal(await page.$eval(header(long), (tr) => tr.cells[0].style.transform), '', 'in its own place');
      assert.equal(folded.rows.find((r) => r.top >= drawn.bottom - 0.5).index, 36, 'memory 36 follows the folded song');
      // What the user finds at the top edge of the list is the folded song's header.
      const x = await page.$eval(`${header(long)} td`, (td) => td.getBoundingClientRect().left + td.getBoundingClientRect().width / 2);
      assert.deepEqual(await hitAt(page, x, folded.box.top + 2), { memory: null, song: String(long.id) });
      await app.screenshot(`song-folded-from-top-${theme}`);

      // Unfolded again from there, its first memory shows under it.
      await page.click(`${header(long)} button[aria-expanded]`);
      await page.waitForSelector('tr[data-memoria="20"]');
      await settled(page);
      const unfolded = await layout(page);
      checkHeaders(`${theme}: unfolded`, unfolded, songOf);
      assert.ok(Math.abs(unfolded.headers.find((h) => h.id === String(long.id)).top - unfolded.box.top) < 1, 'the unfolded header stays at the top');
      assert.ok(Math.abs(unfolded.rows.find((r) => r.index === 5).top - drawn.bottom) < 1, 'memory 5 right under it');

      // ArrowDown from memory 4, the last of "Demo song", into 5 past the long song's header, the
      // list as far up as it goes.
      await scrollListTo(page, 0);
      await focusRow(page, 4);
      await stepWithArrow(page, 'ArrowDown', 5, songOf, `${theme}: ArrowDown from 4`);
      // ArrowDown from memory 39, at the bottom of the list, into 40 past Later's header.
      const at39 = await layout(page);
      const row39 = at39.rows.find((r) => r.index === 39);
      await scrollListTo(page, at39.scrollTop + row39.bottom - at39.box.bottom);
      await focusRow(page, 39);
      const bottom39 = (await layout(page)).rows.find((r) => r.index === 39);
      assert.ok(Math.abs(bottom39.bottom - at39.box.bottom) < 1, 'memory 39 at the bottom of the list');
      await stepWithArrow(page, 'ArrowDown', 40, songOf, `${theme}: ArrowDown from 39`);
      await app.screenshot(`song-arrow-down-into-40-${theme}`);

      // ArrowUp out of a song past its header, the header in its place at the top of the list and
      // the song's first memory under it: 5 to 4 (under "Demo song"'s header drawn at the top), then
      // 40 to 39 (a loose memory).
      for (const [song, first] of [[long, 5], [later, 40]]) {
        const own = await layout(page);
        const place = await page.$eval(header(song), (tr) => tr.getBoundingClientRect().top);
        await scrollListTo(page, own.scrollTop + place - own.box.top);
        await focusRow(page, first);
        const atTop = await layout(page);
        assert.ok(Math.abs(atTop.headers.find((h) => h.id === String(song.id)).top - atTop.box.top) < 1, `${song.name}'s header at the top`);
        await stepWithArrow(page, 'ArrowUp', first - 1, songOf, `${theme}: ArrowUp from ${first}`);
      }
      await app.screenshot(`song-arrow-up-out-of-40-${theme}`);
    }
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
