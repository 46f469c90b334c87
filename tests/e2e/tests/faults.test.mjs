// The window under faults and misuse: a busy scene never freezes it, a crashed page comes back
// with the scene, the page cannot navigate itself away, links, dialogs and documents handed on the
// command line.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withApp, buildDir, closeRequest, sleep } from '../lib/harness.mjs';
import { cells, openFromToolbar, openPanel, waitForRows } from '../lib/scenes.mjs';

function demo(previewSeconds = 4) {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-faults-'));
  const pedal = execFileSync(path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'),
    [scratch, '--preview-seconds', String(previewSeconds)]).toString().trim();
  return { scratch, pedal, pkg: path.join(path.dirname(pedal), 'Demo.vandrelico') };
}

// How long the window's thread takes to answer one request of the control socket.
async function roundTrip(app) {
  const start = performance.now();
  await app.ctl({ op: 'ping' });
  return performance.now() - start;
}

test('a save of a gigabyte of audio never freezes the window; sync commands sent meanwhile answer in order', async (t) => {
  // About 1 GB of 32-bit stereo audio in memory 1.
  const { scratch, pedal } = demo(3050);
  // Two gigabytes of fixtures do not stay behind.
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  await withApp(t, {}, async (app) => {
    await app.waitUntilVisible();
    assert.equal((await app.invoke('open_scene', { path: pedal })).kind, 'ok');
    await app.hideEventsFromPage(['progreso-guardado']);
    const target = path.join(scratch, 'Grande.vandrelico');
    await app.page.evaluate((p) => {
      window.__save = { replies: [] };
      window.__save.done = window.__e2e.invoke('save_scene', { path: p }).then((r) => {
        window.__save.replies.push('save_scene');
        return r;
      });
    }, target);
    await app.waitForEvent('progreso-guardado', 20000);
    // The save holds the scene: these wait behind it, without holding the window.
    await app.page.evaluate(() => {
      const calls = [
        ['edit_memory_field', { index: 2, section: 'NAME', field: 'NAME', value: 'MEANWHILE' }],
        ['list_memories', {}],
        ['edit_state', {}],
        ['get_memory', { index: 2 }],
      ];
      window.__save.sync = Promise.all(calls.map(([name, args]) => window.__e2e.invoke(name, args).then((r) => {
        window.__save.replies.push(name);
        return r;
      })));
    });
    const times = [];
    let menuOk = 0;
    for (;;) {
      const finished = await app.page.evaluate(() => window.__save.replies.includes('save_scene'));
      if (finished) break;
      times.push(await roundTrip(app));
      const start = performance.now();
      if ((await app.ctl({ op: 'menu' })).menu) menuOk++;
      times.push(performance.now() - start);
      await sleep(50);
    }
    const saved = await app.page.evaluate(() => window.__save.done);
    assert.equal(saved.kind, 'ok', saved.payload);
    const [edit, list, state, detail] = await app.page.evaluate(() => window.__save.sync);
    t.diagnostic(`${times.length} answers of the window during the save, the slowest ${Math.max(...times).toFixed(0)} ms`);
    assert.ok(times.length >= 4, 'the save ran long enough to be watched');
    assert.ok(menuOk > 0);
    assert.ok(Math.max(...times) < 250, `the window answered in ${Math.max(...times).toFixed(0)} ms`);
    // In the order sent, each after the one before it.
    const order = await app.page.evaluate(() => window.__save.replies.filter((r) => r !== 'save_scene'));
    assert.deepEqual(order, ['edit_memory_field', 'list_memories', 'edit_state', 'get_memory']);
    assert.equal(edit.kind, 'ok', edit.payload);
    assert.equal(JSON.parse(list.payload).find((r) => r.index === 2).name, 'MEANWHILE');
    assert.equal(JSON.parse(state.payload).dirty, true, 'the edit came after the save');
    assert.equal(detail.kind, 'ok');
    assert.ok(existsSync(path.join(target, 'escena.json')));
  });
});

test('a crashed page comes back with the scene; gone for good, close asks before losing edits', async (t) => {
  const { pedal } = demo();
  await withApp(t, {}, async (app) => {
    await app.waitUntilVisible();
    await app.bridge();
    // Opened and a memory selected in the page; an edit the page has not drawn yet.
    await openFromToolbar(app, pedal, 99);
    await openPanel(app.page, 3);
    assert.equal((await app.invoke('edit_memory_field', { index: 1, section: 'NAME', field: 'NAME', value: 'KEPT' })).kind, 'ok');
    let page = await app.ctl({ op: 'page' });
    assert.ok(page.alive && page.pid > 0);

    process.kill(page.pid, 'SIGKILL');
    const started = Date.now();
    page = await app.waitForPage({ notPid: page.pid, timeout: 10000 });
    t.diagnostic(`the page was back after ${Date.now() - started} ms`);
    // The reloaded page learns the scene that the back end still holds.
    const held = await app.heldScene();
    assert.equal(held.summary.memory_count, 99);
    assert.deepEqual(held.origin, { kind: 'pedal', path: pedal });
    // The page shows that scene again, not the welcome screen, with nothing selected.
    await waitForRows(app.page, 99, 10000 - (Date.now() - started));
    assert.ok((await cells(app.page, 1)).includes('KEPT'));
    assert.equal(await app.page.$('aside[data-panel-detalle]'), null, 'no memory selected');
    await app.screenshot(`${t.name} - after the reload`);

    // Three recoveries a minute: the fourth crash leaves the page gone.
    for (let i = 0; i < 3; i++) {
      process.kill(page.pid, 'SIGKILL');
      if (i < 2) page = await app.waitForPage({ notPid: page.pid });
    }
    await sleep(1500);
    assert.equal((await app.ctl({ op: 'page' })).alive, false);
    const w = await app.ctl({ op: 'window' });
    await closeRequest(w.winId);
    let modal;
    for (let i = 0; i < 100 && !(modal = await app.ctl({ op: 'modal' })).shown; i++) await sleep(50);
    assert.equal(modal.shown, true, 'a native question about the unsaved edits');
    assert.deepEqual(modal.buttons.sort(), ['Cancel', 'Quit without saving']);
    await app.screenshot(`${t.name} - the question`);
    await app.ctl({ op: 'modal', answer: 'Cancel' });
    await sleep(500);
    assert.equal(app.proc.exitCode, null, 'Cancel keeps the program and the scene');
    // Quit of the menu asks the same; this time the user quits.
    await app.ctl({ op: 'trigger', id: 'salir' });
    for (let i = 0; i < 100 && !(modal = await app.ctl({ op: 'modal' })).shown; i++) await sleep(50);
    assert.equal(modal.shown, true);
    app.ctl({ op: 'modal', answer: 'Quit without saving' }).catch(() => {});
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  });
});

test('with the page gone for good and nothing unsaved, the close button ends the program', async (t) => {
  await withApp(t, {}, async (app) => {
    const w = await app.waitUntilVisible();
    await app.invoke('set_menu_language', { idioma: 'en' });
    let page = await app.ctl({ op: 'page' });
    for (let i = 0; i < 4; i++) {
      process.kill(page.pid, 'SIGKILL');
      if (i < 3) page = await app.waitForPage({ notPid: page.pid });
    }
    await sleep(1000);
    await closeRequest(w.winId);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  });
});

test('the page cannot make anything but its entry page the top-level document', async (t) => {
  await withApp(t, {}, async (app) => {
    await app.waitUntilVisible();
    const attempts = [
      () => { location.href = 'about:blank'; },
      () => { location.href = '/favicon.svg'; },
      () => { location.href = 'app://localhost/fonts/LICENSE.md'; },
      () => { location.href = 'app://localhost/index.html?x=1'; },
      () => { location.href = 'data:text/html,<p>x</p>'; },
      () => {
        const f = document.createElement('form');
        f.method = 'POST';
        f.action = '/';
        document.body.appendChild(f);
        f.submit();
      },
      () => { document.open(); document.write('<p>gone</p>'); document.close(); location.reload(); },
    ];
    for (const [i, attempt] of attempts.entries()) {
      await app.page.evaluate(attempt).catch(() => {});
      await sleep(1200);
      const page = await app.waitForPage({ timeout: 10000 });
      assert.match(page.url, /^app:\/\/localhost\/(index\.html)?$/, `attempt ${i}: ${page.url}`);
      // The app's own document, running.
      await app.page.waitForFunction(() => document.querySelector('#root') && document.querySelector('#root').childElementCount > 0, { timeout: 10000 });
    }
    const pages = (await app.browser.targets()).filter((x) => x.type() === 'page');
    assert.equal(pages.length, 1);
  });
});

test('openLink opens only the exact links of the help table, one a second at most', async (t) => {
  const bin = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-browser-'));
  const log = path.join(bin, 'opened.txt');
  // A stand-in browser: what the system would be asked to open.
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`);
  chmodSync(path.join(bin, 'xdg-open'), 0o755);
  const links = { docs: 'https://vandrelico.example/docs', support: 'https://vandrelico.example/support', releaseNotes: '' };
  const env = { PATH: `${bin}:${process.env.PATH}`, VANDRELICO_TEST_HELP_LINKS: JSON.stringify(links) };
  await withApp(t, { env }, async (app) => {
    await app.bridge();
    await app.page.evaluate((docs) => {
      const b = window.__e2e.bridge;
      for (const url of ['https://evil.example/', 'https://user:pw@vandrelico.example/docs', 'https://127.0.0.1/',
        'https://localhost/', 'https://vandrelico.example/docs/', 'http://vandrelico.example/docs', '', 'file:///etc/passwd']) {
        b.openLink(url);
      }
      for (let i = 0; i < 500; i++) b.openLink(docs);
    }, links.docs);
    await sleep(1200);
    await app.page.evaluate((support) => window.__e2e.bridge.openLink(support), links.support);
    await sleep(1500);
    assert.deepEqual(readFileSync(log, 'utf8').trim().split('\n'), [links.docs, links.support]);
    // The same table fills the Help menu, in the page's language.
    await app.invoke('set_menu_language', { idioma: 'es' });
    const menu = await app.ctl({ op: 'menu' });
    const help = menu.menu.find((m) => m.title === 'Ayuda');
    assert.deepEqual(help.items.map((i) => i.text), ['Documentación', 'Soporte']);
  });
});

test('one file dialog at a time: a second request is a cancel at once', async (t) => {
  await withApp(t, {}, async (app) => {
    await app.bridge();
    app.queueDialogAnswers([{ path: '/chosen/loop.wav', delayMs: 1500 }, '/chosen/second.wav']);
    const result = await app.page.evaluate(async () => {
      const start = performance.now();
      const order = [];
      const all = [];
      for (let i = 0; i < 60; i++) {
        all.push(window.__e2e.dialog('openDialog', { directory: false, filters: [], defaultPath: '/home', title: `T${i}` })
          .then((p) => { order.push({ i, p, ms: performance.now() - start }); return p; }));
      }
      const answers = await Promise.all(all);
      return { answers, order };
    });
    assert.equal(result.answers[0], '"/chosen/loop.wav"');
    assert.ok(result.answers.slice(1).every((a) => a === 'null'));
    // The refused ones did not wait for the open dialog.
    assert.ok(result.order.slice(0, 59).every((o) => o.i !== 0));
    assert.equal(app.dialogRequests().length, 1, 'only one dialog was shown');
    // Once it closed, the next request gets a dialog of its own.
    assert.equal(await app.page.evaluate(() => window.__e2e.dialog('saveDialog', {})), '"/chosen/second.wav"');
    assert.equal(app.dialogRequests().length, 2);
  });
});

test('a package named on the command line reaches the page as an open request', async (t) => {
  const { scratch, pkg } = demo();
  const other = path.join(scratch, 'not-a-package.txt');
  writeFileSync(other, 'x');
  mkdirSync(path.join(scratch, 'Second.vandrelico'), { recursive: true });
  // Relative to the folder the program is started in; options and other files are passed over.
  const args = ['--some-option', other, path.relative(process.cwd(), pkg), path.join(scratch, 'Second.vandrelico')];
  await withApp(t, { args }, async (app) => {
    await app.bridge();
    const taken = await app.invoke('take_opened_scene', {});
    if (taken.payload !== 'null') {
      assert.deepEqual(taken, { kind: 'ok', payload: JSON.stringify(pkg) });
      assert.deepEqual(await app.invoke('take_opened_scene', {}), { kind: 'ok', payload: 'null' });
    } else {
      // A page that takes it at its start has opened it.
      await app.page.waitForFunction(async () => {
        const r = await window.__e2e.heldScene();
        return r.kind === 'ok' && r.payload !== 'null';
      }, { timeout: 10000, polling: 200 });
      assert.deepEqual((await app.heldScene()).origin, { kind: 'package', path: pkg });
    }
  });
});

test('an argument text over the limit is refused from its length, with a short answer', async (t) => {
  await withApp(t, {}, async (app) => {
    const r = await app.invoke('get_memory', JSON.stringify({ index: 'x'.repeat(2 * 1024 * 1024) }));
    assert.equal(r.kind, 'reject');
    assert.ok(r.payload.length < 200, r.payload.slice(0, 300));
    assert.match(JSON.parse(r.payload), /^invalid args for command `get_memory`: \d+ bytes of arguments, more than the 1048576 a call may carry$/);
    // Values that are not texts where texts belong: refused like any bad call, nothing breaks.
    const odd = await app.page.evaluate(() => new Promise((done) => {
      const b = window.__e2e.bridge;
      const handler = (id, kind, payload) => { if (id !== 77) return; b.commandReplied.disconnect(handler); done({ kind, payload }); };
      b.commandReplied.connect(handler);
      b.invoke(77, 'get_memory', { index: 3 });
    }));
    assert.equal(odd.kind, 'reject');
    assert.equal((await app.invoke('edit_state', {})).kind, 'ok');
  });
});
