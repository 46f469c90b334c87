// The front end in the real window: theme from the first frame, languages of page and menu, the
// settings dialog, failure messages, the welcome screen, and screenshots of it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { App, freshHome, pixelAt, sleep, withApp } from '../lib/harness.mjs';

// Colours of the page's outermost background (--background-deep) in each theme.
const DEEP = { light: '#e9ebef', dark: '#07080a' };
const WELCOME = {
  en: 'Connect your pedal to get started',
  es: 'Conecta tu pedal para empezar',
  fr: 'Connectez votre pédale pour commencer',
};
const MENU_SETTINGS = { en: 'Settings…', es: 'Ajustes…', fr: 'Réglages…' };

// An empty folder for the pedal search, so it never finds a real volume.
const noVolumes = () => mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-volumes-'));

// Quits through the program's own command so the web profile is written out, as a user's quit does.
async function quit(app) {
  await app.bridge();
  await app.page.evaluate(() => { window.__e2e.bridge.invoke(4e8, 'close_app', '{}'); }).catch(() => {});
  const ended = await Promise.race([app.exited, sleep(8000).then(() => null)]);
  await app.stop();
  assert.ok(ended && ended.code === 0, `close_app ended the program: ${JSON.stringify(ended)}`);
}

// A profile whose local storage holds the given settings, made by a first run of the program.
async function homeWith(settings) {
  const home = freshHome('settings');
  const app = await App.start({ home, volumes: noVolumes() });
  await app.page.waitForSelector('#root h1');
  await app.page.evaluate((s) => {
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, settings);
  await quit(app);
  return home;
}

// The colour at a point once the window's first frames are on screen (or once it is `want`).
async function settledPixel(x, y, want = null) {
  const deadline = Date.now() + 3000;
  let colour;
  do {
    colour = await pixelAt(x, y);
    if (want ? colour === want : colour !== '#000000' && colour !== '#111217') break;
    await sleep(20);
  } while (Date.now() < deadline);
  return colour;
}

async function menuSettingsText(app) {
  const { menu } = await app.ctl({ op: 'menu' });
  for (const m of menu) for (const item of m.items) if (/…$/.test(item.text || '')) return item.text;
  return null;
}

async function waitForMenu(app, text) {
  const deadline = Date.now() + 5000;
  let seen;
  while (Date.now() < deadline) {
    seen = await menuSettingsText(app);
    if (seen === text) return;
    await sleep(50);
  }
  assert.equal(seen, text);
}

async function openSettings(app) {
  await app.page.click('[data-ajustes-abrir]');
  await app.page.waitForSelector('[role="dialog"]');
}

async function chooseLanguage(app, code) {
  await app.page.click('[data-ajustes-idioma]');
  await app.page.waitForSelector('[data-desplegable-lista]');
  await app.page.click(`[data-desplegable-lista] [data-opcion="${code}"]`);
}

for (const theme of ['light', 'dark']) {
  test(`stored ${theme}: no frame is painted in the other theme`, async (t) => {
    const home = await homeWith({ 'vandrelico-theme-mode': theme });
    const wrong = DEEP[theme === 'light' ? 'dark' : 'light'];
    await withApp(t, { home, volumes: noVolumes() }, async (app) => {
      // Sample the page's top-left corner from the moment the window is mapped until it settles.
      let w;
      for (;;) {
        w = await app.ctl({ op: 'window' });
        if (w.visible) break;
        await sleep(2);
      }
      await app.screenshot(`theme-${theme}-right-after-load`);
      const seen = new Set();
      const until = Date.now() + 1500;
      while (Date.now() < until) seen.add(await pixelAt(w.viewX + 3, w.viewY + 3));
      assert.ok(!seen.has(wrong), `colours seen: ${[...seen].join(', ')}`);
      assert.equal(await pixelAt(w.viewX + 3, w.viewY + 3), DEEP[theme]);
      assert.equal(await app.page.evaluate(() => document.documentElement.classList.contains('dark')), theme === 'dark');
    });
  });
}

test('stored system: the page follows the system scheme, also when it changes', async (t) => {
  const home = await homeWith({ 'vandrelico-theme-mode': 'system' });
  await withApp(t, { home, volumes: noVolumes() }, async (app) => {
    const w = await app.waitUntilVisible();
    const state = () => app.page.evaluate(() => ({
      systemDark: matchMedia('(prefers-color-scheme: dark)').matches,
      dark: document.documentElement.classList.contains('dark'),
    }));
    const first = await state();
    assert.equal(first.dark, first.systemDark);
    // Early frames may show the page's plain background there before its layout: wait for the
    // scheme's deep colour, which a page in the other scheme would never paint.
    const deep = DEEP[first.dark ? 'dark' : 'light'];
    assert.equal(await settledPixel(w.viewX + 3, w.viewY + 3, deep), deep);
    const other = first.systemDark ? 'light' : 'dark';
    await app.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: other }]);
    await app.page.waitForFunction((d) => document.documentElement.classList.contains('dark') === d, {}, other === 'dark');
    assert.equal(await settledPixel(w.viewX + 3, w.viewY + 3, DEEP[other]), DEEP[other]);
  });
});

test('the welcome screen shows while no scene is open', async (t) => {
  await withApp(t, { volumes: noVolumes() }, async (app) => {
    await app.waitUntilVisible();
    assert.equal(await app.page.$eval('h1', (h) => h.textContent), WELCOME.en);
    assert.equal(await app.page.$eval('[data-conectar-pedal]', (b) => b.textContent), 'Connect pedal');
    assert.equal(await app.page.$eval('[data-pedal-estado]', (s) => s.getAttribute('data-pedal-estado')), 'sin');
    assert.equal(await app.page.$('[role="tablist"]'), null);
    assert.equal(await app.page.$('[data-sin-guardar]'), null);
    // The page is drawn in its own face, served from the program's files.
    assert.ok(await app.page.evaluate(() => document.fonts.check('400 14px "Geist Variable"')));
    assert.equal(await app.page.evaluate(async () => (await document.fonts.load('400 14px "Geist Mono Variable"')).length), 1);
  });
});

test('the settings dialog shows the version and the pedal model', async (t) => {
  await withApp(t, { volumes: noVolumes() }, async (app) => {
    await app.waitUntilVisible();
    await openSettings(app);
    await app.page.waitForFunction(() => document.querySelector('[data-ajustes-version]')?.textContent === '0.1.0');
    assert.equal(await app.page.$eval('[data-ajustes-pedales]', (e) => e.textContent), 'RC-5 · firmware 1.10');
    assert.equal(await app.page.$eval('[role="radio"][aria-checked="true"]', (e) => e.textContent), 'Dark');
    assert.equal(await app.page.evaluate(() => document.activeElement?.getAttribute('data-opcion')), 'dark');
    await app.page.keyboard.press('Escape');
    await app.page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    // The menu's Settings item opens it too.
    const { menu } = await app.ctl({ op: 'menu' });
    const item = menu.flatMap((m) => m.items).find((i) => i.text === MENU_SETTINGS.en);
    assert.ok(item, JSON.stringify(menu));
    assert.deepEqual(await app.ctl({ op: 'trigger', id: item.id }), { ok: true });
    await app.page.waitForSelector('[role="dialog"][aria-label="Settings"]');
  });
});

test('a language switch changes the page and the menu at once and survives a restart', async (t) => {
  const home = freshHome('language');
  await withApp(t, { home, volumes: noVolumes() }, async (app) => {
    await app.waitUntilVisible();
    await waitForMenu(app, MENU_SETTINGS.en);
    await openSettings(app);
    await chooseLanguage(app, 'fr');
    await app.page.waitForSelector('[role="dialog"][aria-label="Réglages"]');
    assert.equal(await app.page.$eval('h1', (h) => h.textContent), WELCOME.fr);
    await waitForMenu(app, MENU_SETTINGS.fr);
    await chooseLanguage(app, 'es');
    await app.page.waitForSelector('[role="dialog"][aria-label="Ajustes"]');
    await waitForMenu(app, MENU_SETTINGS.es);
    await quit(app);
  });
  await withApp(t, { home, volumes: noVolumes() }, async (app) => {
    await app.waitUntilVisible();
    assert.equal(await app.page.$eval('h1', (h) => h.textContent), WELCOME.es);
    await waitForMenu(app, MENU_SETTINGS.es);
  });
});

test('a refused command shows its translated sentence and logs the failure', async (t) => {
  const notAPedal = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-not-a-pedal-'));
  await withApp(t, { volumes: noVolumes() }, async (app) => {
    await app.waitUntilVisible();
    const lines = [];
    app.page.on('console', (m) => lines.push(m.text()));
    app.queueDialogAnswers([notAPedal]);
    await app.page.click('[data-abrir]');
    await app.page.waitForSelector('[data-error-banner]', { timeout: 15000 });
    const banner = await app.page.$eval('[data-error-banner]', (e) => e.textContent);
    const line = lines.find((l) => l.startsWith('[vandrelico] '));
    assert.ok(line, `console: ${JSON.stringify(lines)}`);
    const m = /^\[vandrelico\] (open\.\w+): (.+)$/.exec(line);
    assert.ok(m, line);
    assert.equal(m[1], 'open.notAPedalFolder');
    assert.equal(banner, 'That folder is not a compatible pedal. Put the pedal in transfer mode and choose its volume.');
    assert.notEqual(banner, m[2], 'the translated sentence, not the back end detail');
  });
});

test('without a pedal on USB, Connect offers the folder dialog; cancelling it says nothing', async (t) => {
  await withApp(t, { volumes: noVolumes() }, async (app) => {
    await app.waitUntilVisible();
    const lines = [];
    app.page.on('console', (m) => lines.push(m.text()));
    app.queueDialogAnswers([null]);
    await app.page.click('[data-conectar-pedal]');
    // The search fails for want of the pedal's MIDI port or of a MIDI system at all; either way
    // the user is asked for the pedal's folder instead of being shown an error.
    const deadline = Date.now() + 20000;
    while (app.dialogRequests().length === 0 && Date.now() < deadline) await sleep(50);
    const [asked] = app.dialogRequests();
    assert.equal(asked?.directory, true, JSON.stringify({ asked, lines }));
    await app.page.waitForFunction(() => document.querySelector('[data-conectar-pedal]')?.textContent === 'Connect pedal' && !document.querySelector('[data-conectar-pedal]').disabled);
    assert.equal(await app.page.$('[data-error-banner]'), null);
    const text = await app.page.evaluate(() => document.body.innerText);
    assert.doesNotMatch(text, /macOS/);
  });
});

test('screenshots of the welcome screen in both themes and three languages', async (t) => {
  await withApp(t, { volumes: noVolumes() }, async (app) => {
    await app.waitUntilVisible();
    for (const theme of ['dark', 'light']) {
      for (const lang of ['en', 'es', 'fr']) {
        await app.page.evaluate((th, l) => {
          localStorage.setItem('vandrelico-theme-mode', th);
          localStorage.setItem('vandrelico-language', l);
        }, theme, lang);
        await app.page.reload({ waitUntil: 'load' });
        await app.page.waitForFunction((text) => document.querySelector('h1')?.textContent === text, {}, WELCOME[lang]);
        await app.page.waitForFunction(() => performance.getEntriesByName('vandrelico:window-shown').length > 0);
        await sleep(150);
        const file = await app.screenshot(`welcome-${theme}-${lang}`);
        t.diagnostic(file);
      }
    }
  });
});
