// Writing to the pedal from the window, end to end on a pedal folder in the test's own volumes
// folder: the plan, the write, backing the pedal up first, a pedal changed behind the program's
// back, a damaged pedal, interrupted writes, and a pedal without its MIDI port. Afterwards the
// pedal's files are read back with the project's own reader and compared byte by byte.
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { sleep, withApp } from '../lib/harness.mjs';
import { changes, mountedDemoPedal, readScene, scratch, sineWav, snapshot, wavData } from '../lib/pedal.mjs';
import { buttonDisabled, click, clickButton, connectPedal, dialog, noDialog, openMemory, textOf, typeInto, waitForText } from '../lib/window.mjs';

const WRITE = '[data-dialogo="escribir-al-pedal"]';

/** Opens a memory group of the detail panel when it is folded. */
async function unfold(app, group) {
  const button = await app.page.$(`button[data-seccion="${group}"][aria-expanded="false"]`);
  if (button) await button.click();
  await app.page.waitForSelector(`button[data-seccion="${group}"][aria-expanded="true"]`, { timeout: 5000 });
}

/**
 * Imports a loop into a memory as the user does: the panel's Import button, the file from the
 * file dialog. A fit question that follows is answered "Leave as is", so the loop is the file's.
 */
async function importLoop(app, memory, wav) {
  await openMemory(app, memory);
  const asked = app.dialogRequests().length;
  app.queueDialogAnswers([wav]);
  await click(app, '[data-audio-panel] [data-importar]');
  // The import has ended once its row shows the loop and the window is no longer busy.
  await app.page.waitForFunction(
    (m) => document.querySelector(`tr[data-memoria="${m}"] [data-mini-onda]`) && !document.querySelector('[data-ocupado]'),
    { timeout: 15000 },
    memory,
  );
  assert.equal(app.dialogRequests().length, asked + 1, 'the file came from the file dialog');
  if (await app.page.$('[data-dialogo="encaje"]')) {
    await clickButton(app, '[data-dialogo="encaje"]', 'Leave as is');
    await noDialog(app, 'encaje');
  }
}

/** The memory pair's live file: the one of MEMORY1/2.RC0 with the higher counter. */
async function rowsByIndex(folder) {
  return new Map((await readScene(folder)).rows.map((r) => [r.index, r]));
}

test('a write puts the edits and the new loop on the pedal and changes nothing else there', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = sineWav(path.join(pedal.work, 'loop.wav'), { seconds: 1 });
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await connectPedal(app);
    const before = snapshot(pedal.volume);

    await openMemory(app, 2);
    await typeInto(app, '[data-campo-nombre]', 'NEW VERSE');
    await waitForText(app, 'tr[data-memoria="2"] td:nth-child(2)', /NEW VERSE/);
    await openMemory(app, 3);
    await typeInto(app, '[data-campo-nombre]', 'BIG CHORUS');
    await waitForText(app, 'tr[data-memoria="3"] td:nth-child(2)', /BIG CHORUS/);
    await unfold(app, 'MASTER');
    await typeInto(app, '[data-grupo="MASTER"] input[data-campo-numero="Tempo"]', '98.5');
    await waitForText(app, 'tr[data-memoria="3"]', /98\.5/);
    await importLoop(app, 4, wav);

    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    const body = await textOf(app, `${WRITE} [data-dialogo-texto]`);
    assert.match(body, /^The memories will be replaced and 1 audio file \(\d+(\.\d)? [kM]B\) will be copied\.$/);
    await clickButton(app, WRITE, 'Write');
    await waitForText(app, '[data-escrito-en-pedal]', 'Memories written to the pedal.');
    await noDialog(app, 'escribiendo-pedal');

    // Connect again: the window shows what the pedal now holds.
    await click(app, '[data-desconectar-pedal]');
    await app.page.waitForSelector('[data-bienvenida]');
    await connectPedal(app);
    await waitForText(app, 'tr[data-memoria="2"] td:nth-child(2)', /NEW VERSE/);

    const after = snapshot(pedal.volume);
    const diff = changes(before, after);
    assert.deepEqual(diff.removed, []);
    assert.deepEqual(diff.added, ['ROLAND/WAVE/004_1/004_1.WAV']);
    assert.equal(diff.changed.length, 1, JSON.stringify(diff.changed));
    assert.match(diff.changed[0], /^ROLAND\/DATA\/MEMORY[12]\.RC0$/);

    const rows = await rowsByIndex(pedal.volume);
    assert.equal(rows.get(2).name, 'NEW VERSE');
    assert.equal(rows.get(3).name, 'BIG CHORUS');
    assert.equal(rows.get(3).tempo_tenths, 985);
    assert.equal(rows.get(4).has_audio, true);
    assert.equal(rows.get(1).name, 'INTRO');

    // The loop is the source converted to the pedal's 32-bit float: each sample over 32768.
    const source = wavData(wav);
    const written = wavData(path.join(pedal.volume, 'ROLAND/WAVE/004_1/004_1.WAV'));
    assert.equal(written.length, source.length * 2);
    for (let i = 0; i < source.length / 2; i += 97) {
      assert.equal(written.readFloatLE(i * 4), source.readInt16LE(i * 2) / 32768);
    }
  });
});

test('backing the pedal up from the write dialog keeps what it held before the write', async (t) => {
  const pedal = mountedDemoPedal();
  const backup = path.join(scratch('backup'), 'Before.vandrelico');
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await connectPedal(app);
    await openMemory(app, 1);
    await typeInto(app, '[data-campo-nombre]', 'CHANGED');
    await waitForText(app, 'tr[data-memoria="1"] td:nth-child(2)', /CHANGED/);

    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    app.queueDialogAnswers([backup]);
    await clickButton(app, WRITE, 'Save pedal as scene');
    // Busy from its first step: nothing can start the write meanwhile.
    const busy = await app.page.evaluate((w) => {
      const d = document.querySelector(w);
      if (!d) return 'hidden';
      const write = Array.from(d.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Write');
      return write.disabled ? 'disabled' : 'enabled';
    }, WRITE);
    assert.notEqual(busy, 'enabled');
    // The demo pedal's loops make the save ask about copying audio.
    await dialog(app, 'guardar-con-audio');
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await app.page.waitForSelector(`${WRITE} [data-pedal-guardado]`, { timeout: 20000 });
    assert.equal(await textOf(app, `${WRITE} [data-pedal-guardado]`), 'Scene saved: “Before”');
    await clickButton(app, WRITE, 'Write');
    await waitForText(app, '[data-escrito-en-pedal]', 'Memories written to the pedal.');
  });
  // The package holds the pedal as it was before the write, loops byte for byte; the pedal
  // holds the edit.
  const saved = await readScene(backup);
  const original = await readScene(pedal.demoPackage);
  const shape = (scene) => scene.rows.map((r) => [r.index, r.name, r.has_audio, r.tempo_tenths, r.duration_seconds]);
  assert.equal(saved.rows.find((r) => r.index === 1).name, 'INTRO');
  assert.deepEqual(shape(saved), shape(original));
  assert.equal((await readScene(pedal.volume)).rows.find((r) => r.index === 1).name, 'CHANGED');
  assert.deepEqual(wavHashes(path.join(backup, 'audio')), wavHashes(path.join(pedal.volume, 'ROLAND/WAVE')));
});

/** The sorted content hashes of every WAV under a folder. */
function wavHashes(folder) {
  return [...snapshot(folder).entries()].filter(([k]) => /\.wav$/i.test(k)).map(([, v]) => v.sha).sort();
}

/** Raises a pedal database file's write counter (its last four bytes), as the pedal does when it saves. */
function raiseCounter(file) {
  const bytes = readFileSync(file);
  bytes.writeUInt32LE(bytes.readUInt32LE(bytes.length - 4) + 1, bytes.length - 4);
  writeFileSync(file, bytes);
}

test('a pedal used behind the program\'s back refuses the write and keeps its files', async (t) => {
  const pedal = mountedDemoPedal();
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await connectPedal(app);
    await openMemory(app, 1);
    await typeInto(app, '[data-campo-nombre]', 'CHANGED');
    await waitForText(app, 'tr[data-memoria="1"] td:nth-child(2)', /CHANGED/);
    raiseCounter(path.join(pedal.volume, 'ROLAND/DATA/SYSTEM1.RC0'));
    const before = snapshot(pedal.volume);
    await click(app, '[data-escribir-pedal]');
    await waitForText(app, '[data-error-banner]',
      'The pedal has been used since you connected it, so what is on it no longer matches what is on screen. Connect it again to load what it holds now.');
    assert.equal(await app.page.$('[data-dialogo="escribir-al-pedal"]'), null);
    assert.deepEqual(changes(before, snapshot(pedal.volume)), { added: [], removed: [], changed: [] });
  });
});

test('a pedal without SYSTEM2.RC0 is not connected, and the notice names the file', async (t) => {
  const pedal = mountedDemoPedal();
  rmSync(path.join(pedal.volume, 'ROLAND/DATA/SYSTEM2.RC0'));
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await click(app, '[data-conectar-pedal]');
    const notice = await dialog(app, 'aviso-archivo-pedal');
    assert.equal(await notice.evaluate((d) => d.getAttribute('aria-label')), 'A pedal file is missing');
    assert.equal(await app.page.$eval('[data-detalles-archivo-pedal]', (d) => d.open), false, 'Details starts closed');
    await click(app, '[data-detalles-archivo-pedal] summary');
    assert.equal(await textOf(app, '[data-detalles-archivo-pedal] p'), 'SYSTEM2.RC0');
    await clickButton(app, '[data-dialogo="aviso-archivo-pedal"]', 'Understood');
    await noDialog(app, 'aviso-archivo-pedal');
    assert.equal(await app.page.$('tr[data-memoria]'), null);
  });
});

const OUTCOMES = {
  noChange: 'Nothing was written. The pedal is as it was.',
  audioChanged: 'The memories were not written, but the audio of memories 4 had already started to change. Write again to complete it.',
  completed: 'The new data reached the pedal, but the write could not be confirmed as clean. Write again to check.',
  writtenUnverified: 'The last write reached the pedal but didn’t pass the final check: try again.',
  partial: 'The memories were written, but the system settings were not. Write to the pedal again to finish.',
  usedSince: 'The pedal has been used since, so what happened cannot be known.',
  undiagnosable: 'Could not check what happened: a pedal file is missing or unreadable. Nothing will be written until it is back.',
  unreadable: 'The write marker could not be read, so what happened is unknown.',
};

/** Waits until `check` holds, polling. */
async function eventually(check, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) assert.fail('never happened');
    await sleep(100);
  }
}

test('an interrupted write of each outcome is reported on connecting; Understood clears only an unchanged write', async (t) => {
  const volumes = scratch('volumes');
  const volume = path.join(volumes, 'BOSS RC-5');
  await withApp(t, { volumes }, async (app) => {
    for (const [outcome, text] of Object.entries(OUTCOMES)) {
      await mountAnother(app, volume, outcome);
      await click(app, '[data-conectar-pedal]');
      await dialog(app, 'escritura-interrumpida');
      assert.equal(await app.page.$eval('[data-escritura-interrumpida]', (e) => e.getAttribute('data-desenlace')), outcome);
      assert.equal(await textOf(app, '[data-escritura-interrumpida]'), text);
      // A lost database file shows the last-write notice instead of the file notice.
      assert.equal(await app.page.$('[data-dialogo="aviso-archivo-pedal"]'), null);
      const before = snapshot(volume);
      await clickButton(app, '[data-dialogo="escritura-interrumpida"]', 'Understood');
      await noDialog(app, 'escritura-interrumpida');
      if (outcome === 'noChange') {
        // The temporaries and the marker go; nothing else is touched.
        await eventually(() => !existsSync(path.join(volume, 'VANDRELICO-WRITE.json')));
        assert.deepEqual(changes(before, snapshot(volume)), {
          added: [],
          removed: ['ROLAND/DATA/MEMORY2.RC0.vandrelico-tmp', 'VANDRELICO-WRITE.json'],
          changed: [],
        });
      } else {
        await sleep(500);
        assert.deepEqual(changes(before, snapshot(volume)), { added: [], removed: [], changed: [] }, outcome);
      }
    }
    // Closing the notice (Escape) clears nothing, not even after an unchanged write.
    await mountAnother(app, volume, 'noChange');
    await click(app, '[data-conectar-pedal]');
    await dialog(app, 'escritura-interrumpida');
    const before = snapshot(volume);
    await app.page.keyboard.press('Escape');
    await noDialog(app, 'escritura-interrumpida');
    await sleep(500);
    assert.deepEqual(changes(before, snapshot(volume)), { added: [], removed: [], changed: [] });
  });
});

test('each notice that asks for a write can be followed from the pedal\'s own scene, and that write ends it', async (t) => {
  const volumes = scratch('volumes');
  const volume = path.join(volumes, 'BOSS RC-5');
  const asking = {
    completed: 'The memories on the pedal will be replaced.',
    writtenUnverified: 'The memories on the pedal will be replaced.',
    partial: 'The memories and system settings on the pedal will be replaced.',
    audioChanged: 'The memories on the pedal will be replaced.',
    // Memory 1's entry still declares the loop set aside: the write copies it back.
    'audioChanged:replaced': 'The memories will be replaced and 1 audio file (1.3 MB) will be copied.',
  };
  await withApp(t, { volumes }, async (app) => {
    for (const [outcome, body] of Object.entries(asking)) {
      await mountAnother(app, volume, outcome);
      const setAside = snapshot(volume);
      await click(app, '[data-conectar-pedal]');
      await dialog(app, 'escritura-interrumpida');
      assert.equal(await app.page.$eval('[data-escritura-interrumpida]', (e) => e.getAttribute('data-desenlace')), outcome.split(':')[0]);
      assert.match(await textOf(app, '[data-escritura-interrumpida]'), /Write again|try again|again to finish/);
      await clickButton(app, '[data-dialogo="escritura-interrumpida"]', 'Understood');
      await noDialog(app, 'escritura-interrumpida');

      // Nothing edited: the write the notice asks for is still there to make.
      await click(app, '[data-escribir-pedal]');
      await dialog(app, 'escribir-al-pedal');
      assert.equal(await textOf(app, `${WRITE} [data-dialogo-texto]`), body, outcome);
      assert.equal(await buttonDisabled(app, WRITE, 'Write'), false, outcome);
      if (outcome === 'completed') await app.screenshot('write-again-to-check');
      await clickButton(app, WRITE, 'Write');
      await waitForText(app, '[data-escrito-en-pedal]', /written to the pedal\.$/);
      await noDialog(app, 'escribiendo-pedal');

      // The write closed the marker and left no temporary and nothing set aside: a loop set aside
      // under an entry that still declared it is back in its place, byte for byte.
      const after = snapshot(volume);
      assert.equal(after.has('VANDRELICO-WRITE.json'), false, outcome);
      assert.deepEqual([...after.keys()].filter((k) => k.endsWith('.vandrelico-tmp') || k.endsWith('.vandrelico-old')), [], outcome);
      for (const [name, file] of setAside) {
        if (name.endsWith('.vandrelico-old')) assert.deepEqual(after.get(name.replace(/\.vandrelico-old$/, '')), file, `${outcome}: ${name}`);
      }

      // A fresh connection has nothing to report.
      await click(app, '[data-desconectar-pedal]');
      await app.page.waitForSelector('[data-bienvenida]');
      await connectPedal(app);
      await sleep(500);
      assert.equal(await app.page.$('[data-dialogo="escritura-interrumpida"]'), null, outcome);
    }
  });
});

/** Lets the connected pedal go and puts a fresh one with an interrupted write in its place. */
async function mountAnother(app, volume, outcome) {
  if (await app.page.$('[data-desconectar-pedal]')) {
    await click(app, '[data-desconectar-pedal]');
    await app.page.waitForSelector('[data-bienvenida]', { timeout: 10000 });
  }
  const pedal = mountedDemoPedal({ interrupted: outcome });
  rmSync(volume, { recursive: true, force: true });
  renameSync(pedal.volume, volume);
}

test('without the pedal\'s MIDI port, Connect asks for its folder and refuses one that is no pedal', async (t) => {
  const volumes = scratch('volumes');
  const notAPedal = scratch('not-a-pedal');
  const notAFolder = path.join(notAPedal, 'notes.txt');
  writeFileSync(notAFolder, 'not a pedal');
  await withApp(t, { volumes, env: { VANDRELICO_TEST_PEDAL_SYSTEM: 'noPort' } }, async (app) => {
    app.queueDialogAnswers([null, notAFolder, notAPedal]);
    // A cancelled folder dialog ends the connection quietly.
    await click(app, '[data-conectar-pedal]');
    await eventually(() => app.dialogRequests().length === 1);
    await waitForText(app, '[data-conectar-pedal]', /^Connect pedal$/);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    await click(app, '[data-conectar-pedal]');
    await waitForText(app, '[data-error-banner]', 'That is not the pedal. Connect it from the app.');
    // A folder without the pedal's ROLAND/DATA is refused as another volume.
    await click(app, '[data-conectar-pedal]');
    await waitForText(app, '[data-error-banner]', 'That volume is not the connected pedal, so nothing will be written to it.');
    const asked = app.dialogRequests();
    assert.equal(asked.length, 3);
    assert.ok(asked.every((r) => r.mode === 'open' && r.directory === true), JSON.stringify(asked));
  });
});

// What the last write's notice says below the loops it names.
const SET_ASIDE_HINT =
  'If writing again leaves it there, move it off the pedal yourself once you have kept what you want of it, then write again.';

/** Disconnects and connects again: the pedal's rows show, and no last-write notice. */
async function reconnectToldOfNoWrite(app) {
  await click(app, '[data-desconectar-pedal]');
  await app.page.waitForSelector('[data-bienvenida]');
  await connectPedal(app);
  await app.page.waitForSelector('tr[data-memoria="1"] [data-mini-onda]', { timeout: 10000 });
  await sleep(500);
  assert.equal(await app.page.$('[data-dialogo="escritura-interrumpida"]'), null);
}

/**
 * Connects to a pedal left by a write stopped once memory 1's new loop took its place (after
 * `outcome`'s writes), follows the notice from the pedal's own scene, and checks what the window
 * and the disk show at each step: the notice names the loop set aside, memory 1's row plays it,
 * and the notice's write puts it back, so that memory 1's entry declares the file in its place.
 */
async function followTheNoticeOfAReplacedLoop(t, outcome, shot) {
  const pedal = mountedDemoPedal({ interrupted: outcome });
  const folder = path.join(pedal.volume, 'ROLAND/WAVE/001_1');
  const previous = snapshot(folder).get('001_1.WAV.vandrelico-old');
  const interrupted = snapshot(folder).get('001_1.WAV');
  assert.notEqual(interrupted.sha, previous.sha);
  // The loop set aside is memory 1's loop as the package kept before the write holds it.
  assert.ok([...snapshot(path.join(pedal.demoPackage, 'audio')).values()].some((f) => f.sha === previous.sha));
  await withApp(t, { volumes: pedal.volumes }, async (app) => {
    await click(app, '[data-conectar-pedal]');
    await dialog(app, 'escritura-interrumpida');
    assert.equal(await app.page.$eval('[data-escritura-interrumpida]', (e) => e.getAttribute('data-desenlace')), 'audioChanged');
    assert.equal(await textOf(app, '[data-escritura-interrumpida]'),
      'The memories were not written, but the audio of memories 1 had already started to change. Write again to complete it.');
    assert.equal(await textOf(app, '[data-escritura-pendiente]'),
      'The previous audio is still on the pedal, in that memory’s folder, ending in .vandrelico-old.ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old' +
      SET_ASIDE_HINT);
    assert.deepEqual(await app.page.$$eval('[data-apartados] li', (li) => li.map((e) => e.textContent)),
      ['ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old']);
    await app.screenshot(shot);
    await clickButton(app, '[data-dialogo="escritura-interrumpida"]', 'Understood');
    await noDialog(app, 'escritura-interrumpida');

    // Memory 1's row: the loop its entry declares, the one set aside, with no audio issue.
    await app.page.waitForSelector('tr[data-memoria="1"] [data-mini-onda]', { timeout: 10000 });
    assert.equal(await app.page.$('tr[data-memoria="1"] [data-audio-issue]'), null);

    // Nothing edited: Write to pedal, as the notice asks.
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    assert.equal(await buttonDisabled(app, WRITE, 'Write'), false);
    await clickButton(app, WRITE, 'Write');
    await waitForText(app, '[data-escrito-en-pedal]', 'Memories written to the pedal.');
    await noDialog(app, 'escribiendo-pedal');

    // A fresh connection reports nothing, and memory 1's row still plays its loop.
    await reconnectToldOfNoWrite(app);
    assert.equal(await app.page.$('tr[data-memoria="1"] [data-audio-issue]'), null);
  });
  // On disk: memory 1's folder holds the loop set aside, in its place, and nothing else; no marker.
  assert.deepEqual([...snapshot(folder).entries()], [['001_1.WAV', previous]]);
  assert.equal(existsSync(path.join(pedal.volume, 'VANDRELICO-WRITE.json')), false);
  assert.deepEqual([...snapshot(pedal.volume).keys()].filter((k) => /\.vandrelico-(tmp|old)$/.test(k)), []);
  const rows = await rowsByIndex(pedal.volume);
  assert.equal(rows.get(1).audio_issue, null);
  assert.equal(rows.get(1).has_audio, true);
}

test('after a write stopped once memory 1\'s new loop took its place, the notice names the loop set aside and writing the pedal as it is puts it back', async (t) => {
  await followTheNoticeOfAReplacedLoop(t, 'audioChanged:replaced', 'replaced-loop-notice');
});

test('a write of names stopped at its close, then one stopped once memory 1\'s new loop took its place, is told as the second and ends whole', async (t) => {
  await followTheNoticeOfAReplacedLoop(t, 'audioChanged:afterCompleted', 'after-completed-notice');
});

test('a loop set aside that the pedal refuses to remove is named by the write and by the next connection, and stays whole', async (t) => {
  const pedal = mountedDemoPedal();
  const wav = sineWav(path.join(pedal.work, 'loop.wav'), { seconds: 1 });
  const folder = path.join(pedal.volume, 'ROLAND/WAVE/001_1');
  const setAside = 'ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old';
  const previous = snapshot(folder).get('001_1.WAV');
  assert.ok(previous, 'memory 1 has a loop to replace');
  // The pedal refuses to remove memory 1's loop once it is set aside.
  const refusing = { volumes: pedal.volumes, env: { VANDRELICO_TEST_FAIL_UNLINK: '001_1.WAV.vandrelico-old' } };
  await withApp(t, refusing, async (app) => {
    await connectPedal(app);
    await importLoop(app, 1, wav);
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    await clickButton(app, WRITE, 'Write');
    await waitForText(app, '[data-escrito-en-pedal]',
      `Written to the pedal, but these loops set aside could not be removed and stay on the pedal: ${setAside}. The next connection names them.`);
    await noDialog(app, 'escribiendo-pedal');
    // The scene's databases landed: nothing is unsaved, though the marker stays to name the loop.
    await app.page.waitForFunction(() => !document.querySelector('[data-sin-guardar]'));
    await app.screenshot('set-aside-left-after-write');

    // On disk: the new loop in memory 1's place, the old one whole under its set-aside name, and
    // the marker that names it.
    const files = snapshot(folder);
    assert.deepEqual([...files.keys()].sort(), ['001_1.WAV', '001_1.WAV.vandrelico-old']);
    assert.deepEqual(files.get('001_1.WAV.vandrelico-old'), previous);
    const source = wavData(wav);
    const written = wavData(path.join(folder, '001_1.WAV'));
    assert.equal(written.length, source.length * 2);
    for (let i = 0; i < source.length / 2; i += 97) {
      assert.equal(written.readFloatLE(i * 4), source.readInt16LE(i * 2) / 32768);
    }
    assert.equal(existsSync(path.join(pedal.volume, 'VANDRELICO-WRITE.json')), true);
  });
  // The next start of the program: Connect names the loop that stays, in the last write's notice.
  await withApp(t, refusing, async (app) => {
    await click(app, '[data-conectar-pedal]');
    await dialog(app, 'escritura-interrumpida');
    assert.equal(await app.page.$eval('[data-escritura-interrumpida]', (e) => e.getAttribute('data-desenlace')), 'completed');
    assert.equal(await textOf(app, '[data-apartados-alerta]'), `A previous loop is still on the pedal, set aside as:${setAside}${SET_ASIDE_HINT}`);
    assert.deepEqual(await app.page.$$eval('[data-apartados] li', (li) => li.map((e) => e.textContent)), [setAside]);
    await app.screenshot('set-aside-left-notice');

    // The user does what the notice says: keeps the loop off the pedal, and writes again.
    renameSync(path.join(pedal.volume, setAside), path.join(pedal.work, 'kept-loop.wav'));
    await clickButton(app, '[data-dialogo="escritura-interrumpida"]', 'Understood');
    await noDialog(app, 'escritura-interrumpida');
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal');
    await clickButton(app, WRITE, 'Write');
    await app.page.waitForSelector('[data-escrito-en-pedal]');
    await noDialog(app, 'escribiendo-pedal');

    // The notice has ended: a fresh connection tells of no write.
    await reconnectToldOfNoWrite(app);
  });
  assert.deepEqual(snapshot(pedal.work).get('kept-loop.wav'), previous);
  assert.deepEqual([...snapshot(folder).keys()], ['001_1.WAV']);
  assert.equal(existsSync(path.join(pedal.volume, 'VANDRELICO-WRITE.json')), false);
});
