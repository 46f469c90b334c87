// The program's life: the security policy, the menu in three languages, close and Quit that only
// ask the page, close_app, open-documents, a broken embedded profile, local storage on restart.
import test from 'node:test';
import assert from 'node:assert/strict';
import { App, withApp, executables, closeRequest, sleep, freshHome, buildDir } from '../lib/harness.mjs';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

test('the security policy blocks an inline script whose hash is not listed', async (t) => {
  await withApp(t, {}, async (app) => {
    const outcome = await app.page.evaluate(() => new Promise((resolve) => {
      window.__inlineRan = false;
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(s);
      setTimeout(() => resolve({ ran: window.__inlineRan, violations }), 200);
    }));
    assert.equal(outcome.ran, false);
    assert.ok(outcome.violations.some((v) => v.startsWith('script-src')), JSON.stringify(outcome.violations));
  });
});

function appMenu(menu) {
  return menu.menu[0].items.map((i) => (i.separator ? '---' : `${i.text} [${i.shortcut}]`));
}

test('set_menu_language builds the whole menu in the three languages, once per language', async (t) => {
  await withApp(t, {}, async (app) => {
    const titles = {
      fr: ['Vandrelico', 'Édition', 'Affichage', 'Fenêtre'],
      es: ['Vandrelico', 'Edición', 'Ver', 'Ventana'],
      en: ['Vandrelico', 'Edit', 'View', 'Window'],
    };
    const edits = {
      fr: ['Annuler', 'Rétablir', '---', 'Couper', 'Copier', 'Coller', 'Tout sélectionner'],
      es: ['Deshacer', 'Rehacer', '---', 'Cortar', 'Copiar', 'Pegar', 'Seleccionar todo'],
      en: ['Undo', 'Redo', '---', 'Cut', 'Copy', 'Paste', 'Select All'],
    };
    const cases = [
      ['fr', 'fr', ['Réglages… [Ctrl+,]', '---', 'Quitter Vandrelico [Ctrl+Q]']],
      ['es', 'es', ['Ajustes… [Ctrl+,]', '---', 'Salir de Vandrelico [Ctrl+Q]']],
      ['en', 'en', ['Settings… [Ctrl+,]', '---', 'Quit Vandrelico [Ctrl+Q]']],
      ['de', 'en', ['Settings… [Ctrl+,]', '---', 'Quit Vandrelico [Ctrl+Q]']],
      ['FR', 'en', ['Settings… [Ctrl+,]', '---', 'Quit Vandrelico [Ctrl+Q]']],
    ];
    // The page sends its own language once it has mounted; wait for it, so that it cannot land
    // between the counts below.
    for (let i = 0; (await app.ctl({ op: 'menu' })).builds < 2; i++) {
      if (i > 500) throw new Error('the page never sent its language to the menu');
      await sleep(20);
    }
    for (const [idioma, labels, expected] of cases) {
      assert.deepEqual(await app.invoke('set_menu_language', { idioma }), { kind: 'ok', payload: 'null' });
      const before = (await app.ctl({ op: 'menu' })).builds;
      // The language it already shows: nothing is rebuilt.
      for (let i = 0; i < 50; i++) {
        assert.deepEqual(await app.invoke('set_menu_language', { idioma }), { kind: 'ok', payload: 'null' });
      }
      const menu = await app.ctl({ op: 'menu' });
      assert.equal(menu.builds, before, `${idioma}: rebuilt for the same language`);
      assert.deepEqual(appMenu(menu), expected, idioma);
      // No help link is filled in this build: no Help menu that would stay empty.
      assert.deepEqual(menu.menu.map((m) => m.title), titles[labels]);
      assert.deepEqual(menu.menu[1].items.map((i) => (i.separator ? '---' : i.text)), edits[labels]);
      const keys = menu.menu.slice(1).flatMap((m) => m.items).filter((i) => !i.separator).map((i) => i.shortcut);
      assert.ok(keys.every((k) => !['Ctrl+Z', 'Ctrl+Y', 'Ctrl+Shift+Z', 'Ctrl+S'].includes(k)), keys.join());
      assert.ok(menu.menu[1].items.every((i) => i.separator || i.shortcut === ''), 'no editing item takes a key from the page');
    }
  });
});

test('Settings and Quit of the menu, its key and the close button only tell the page', async (t) => {
  await withApp(t, {}, async (app) => {
    const w = await app.waitUntilVisible();
    await app.hideEventsFromPage(['cierre-solicitado', 'abrir-ajustes']);
    await app.invoke('set_menu_language', { idioma: 'es' });
    await app.ctl({ op: 'trigger', id: 'ajustes' });
    await app.waitForEvent('abrir-ajustes');
    await app.ctl({ op: 'trigger', id: 'salir' });
    await closeRequest(w.winId);
    await app.page.waitForFunction(() => window.__e2e.events.filter((e) => e.name === 'cierre-solicitado').length >= 2);
    await sleep(300);
    const events = await app.events();
    assert.deepEqual(events.map((e) => [e.name, e.payload]), [['abrir-ajustes', 'null'], ['cierre-solicitado', 'null'], ['cierre-solicitado', 'null']]);
    assert.equal(app.proc.exitCode, null, 'still running');
    assert.equal((await app.ctl({ op: 'window' })).visible, true, 'the window stays');
  });
});

test('close_app ends the process with status 0', async (t) => {
  await withApp(t, {}, async (app) => {
    await app.waitUntilVisible();
    await app.closeApp();
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  });
});

test('before the page sets the menu language the standard Quit ends the program at once', async () => {
  // The control socket opens with the window, well before the page has loaded and set the
  // menu's language.
  const app = await App.start({ connect: false });
  try {
    let menu = null;
    for (let i = 0; i < 200 && !menu; i++) {
      try { menu = await app.ctl({ op: 'menu' }); } catch { await sleep(10); }
    }
    assert.deepEqual(appMenu(menu), ['Quit Vandrelico [Ctrl+Q]']);
    await app.ctl({ op: 'trigger', id: 'salir-estandar' });
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  } finally {
    await app.stop();
  }
});

test('a burst of open-documents events stores the first package and tells the page once', async (t) => {
  await withApp(t, {}, async (app) => {
    // The page asks once as it starts and then only on the event, which is kept from it here.
    await app.waitUntilVisible();
    await app.hideEventsFromPage(['scene-opened']);
    await app.ctl({ op: 'openUrls', urls: ['file:///music/Set.VANDRELICO', 'file://localhost/music/my%20sets/First.vandrelico/', 'file:///music/Second.vandrelico'] });
    await app.waitForEvent('scene-opened');
    await sleep(400);
    const events = (await app.events()).filter((e) => e.name === 'scene-opened');
    assert.deepEqual(events, [{ name: 'scene-opened', payload: 'null' }]);
    assert.deepEqual(await app.invoke('take_opened_scene', {}), { kind: 'ok', payload: '"/music/my sets/First.vandrelico/"' });
    assert.deepEqual(await app.invoke('take_opened_scene', {}), { kind: 'ok', payload: 'null' });
    await app.ctl({ op: 'openUrls', urls: ['file://elsewhere/music/A.vandrelico', 'file:///music/notes.txt'] });
    await sleep(400);
    assert.equal((await app.events()).filter((e) => e.name === 'scene-opened').length, 1, 'nothing to open, nothing said');
  });
});

test('a broken embedded profile ends start-up with status 101 and the message', () => {
  const home = freshHome('broken');
  const env = { ...process.env, HOME: home };
  if (process.getuid && process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const r = spawnSync(executables.brokenProfile, [], { env, timeout: 20000 });
  assert.equal(r.status, 101);
  assert.match(r.stderr.toString(), /^el perfil rc-5\.toml embebido es válido: Toml\(/);
});

test('without a display start-up ends with status 101 and the message', () => {
  const env = { ...process.env, HOME: freshHome('nodisplay') };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const r = spawnSync(executables.app, [], { env, timeout: 20000 });
  assert.equal(r.status, 101);
  assert.match(r.stderr.toString(), /error al iniciar Vandrelico: /);
});

test('local storage survives a restart on the same profile', async (t) => {
  const home = freshHome('storage');
  const first = await App.start({ home });
  try {
    await first.waitUntilVisible();
    await first.page.evaluate(() => {
      localStorage.setItem('vandrelico-language', 'fr');
      localStorage.setItem('vandrelico-theme-mode', 'light');
    });
    await first.closeApp();
    assert.equal((await first.exited).code, 0);
  } finally {
    await first.stop();
  }
  await withApp(t, { home }, async (second) => {
    const stored = await second.page.evaluate(() => [localStorage.getItem('vandrelico-language'), localStorage.getItem('vandrelico-theme-mode')]);
    assert.deepEqual(stored, ['fr', 'light']);
  });
});

test('the key Ctrl+Q asks the page too', async (t) => {
  await withApp(t, {}, async (app) => {
    const w = await app.waitUntilVisible();
    await app.hideEventsFromPage(['cierre-solicitado']);
    await app.invoke('set_menu_language', { idioma: 'fr' });
    execFileSync('xdotool', ['windowfocus', '--sync', String(w.winId)]);
    execFileSync('xdotool', ['key', 'ctrl+q']);
    await app.waitForEvent('cierre-solicitado');
    await sleep(300);
    assert.equal(app.proc.exitCode, null);
  });
});

test('an open request before the page loads waits for the page', async (t) => {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-early-'));
  const pedal = execFileSync(path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'), [scratch]).toString().trim();
  const pkg = path.join(path.dirname(pedal), 'Demo.vandrelico');
  // The control socket exists before the page has loaded; the request is stored at once.
  const app = await App.start({ connect: false });
  try {
    for (let i = 0; i < 200; i++) {
      try { await app.ctl({ op: 'openUrls', urls: [pathToFileURL(pkg).href] }); break; } catch { await sleep(10); }
    }
    await app.connect();
    await sleep(300);  // the burst is handed over 100 ms after its last file
    // A page that asks at its start has opened the package; otherwise it still waits.
    const taken = await app.invoke('take_opened_scene', {});
    if (taken.payload !== 'null') {
      assert.deepEqual(taken, { kind: 'ok', payload: JSON.stringify(pkg) });
    } else {
      await app.page.waitForFunction(async () => {
        const r = await window.__e2e.invoke('list_songs', {});
        return r.kind === 'ok' && JSON.parse(r.payload).length === 2;
      }, { timeout: 10000, polling: 200 });
    }
  } finally {
    try { await app.screenshot(t.name); } catch { /* no display */ }
    await app.stop();
  }
});
