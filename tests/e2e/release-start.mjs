// The release executable as a user starts it: `build/vandrelico` on the demo package, the way
// scripts/run.sh does without a display (run it on a display: scripts/test.sh starts Xvfb).
// Passes when the window is shown with the package's memory list (not the welcome screen, an
// error page or nothing), the test build's hooks are absent, a close of the window goes through
// the page's quit flow and ends the program with status 0, and the web profile is in the user's
// data folder. Prints what failed and exits 1 otherwise.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { buildDir, closeRequest, freePort, repo, screensDir, sleep, visibleWindows } from './lib/harness.mjs';

const program = path.join(buildDir, 'vandrelico');
const LIMIT_MS = 30000;  // each wait: start-up, the list, the exit

const scratch = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-release-'));
const home = path.join(scratch, 'home');
const runtime = path.join(home, 'runtime');
mkdirSync(runtime, { recursive: true, mode: 0o700 });
const pedal = execFileSync(path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'), [path.join(scratch, 'demo')]).toString().trim();
const pkg = path.join(path.dirname(pedal), 'Demo.vandrelico');

// The user's environment with a home of its own, plus the engine's remote debugging, which the
// engine reads in any build. The control socket is a hook of the test build only: asked for here,
// it must never appear.
const port = await freePort();
const control = path.join(home, 'control.sock');
const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, VANDRELICO_TEST_CONTROL: control };
for (const k of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[k];
if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';

const startedAt = Date.now();
const proc = spawn(program, [pkg], { cwd: repo, env, stdio: ['ignore', 'ignore', 'pipe'] });
let stderr = '';
proc.stderr.on('data', (d) => { stderr += d.toString(); });
const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
const running = () => proc.exitCode === null && proc.signalCode === null;

async function until(what, probe) {
  const deadline = Date.now() + LIMIT_MS;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (!running()) throw new Error(`the program ended while waiting for ${what}`);
    if (Date.now() > deadline) throw new Error(`no ${what} within ${LIMIT_MS / 1000} s`);
    await sleep(50);
  }
}

// The screen as the check saw it, also when it failed.
function screenshot() {
  try {
    mkdirSync(screensDir, { recursive: true });
    execFileSync('import', ['-window', 'root', path.join(screensDir, 'release-start.png')]);
  } catch { /* no display left to shoot */ }
}

let browser;
let failure = null;
try {
  await until('visible window "Vandrelico"', async () => (await visibleWindows()).length > 0);
  const shownMs = Date.now() - startedAt;
  browser = await until('DevTools connection', () => puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null }).catch(() => null));
  const page = await until('page on app://localhost/', async () => (await browser.pages()).find((p) => p.url().startsWith('app://localhost/')));
  // The package's list: its scene name and the 99 rows, with the demo's first and last named memories.
  await page.waitForFunction(() => document.querySelector('[data-nombre-escena]')?.textContent === 'Demo'
    && document.querySelectorAll('tr[data-memoria]').length === 99
    && document.querySelector('tr[data-memoria="1"]')?.textContent.includes('INTRO')
    && document.querySelector('tr[data-memoria="99"]')?.textContent.includes('LAST')
    && !document.querySelector('[data-bienvenida]'), { timeout: LIMIT_MS, polling: 100 })
    .catch(async (e) => {
      const seen = await page.evaluate(() => document.body?.innerText.slice(0, 300)).catch(() => '(no page)');
      throw new Error(`the window does not show the demo package's memory list (${e.message}); the page shows: ${seen}`);
    });
  const listMs = Date.now() - startedAt;
  if (existsSync(control)) throw new Error('the release build opened the test control socket');
  screenshot();

  // Quit as a user does: the window's close button; the page asks about nothing (no edits) and
  // calls close_app.
  browser.disconnect();
  browser = null;
  // The id asked now: the window's native handle may change while the web view settles.
  const windows = await visibleWindows();
  if (windows.length !== 1) throw new Error(`${windows.length} visible windows named "Vandrelico"`);
  const closedAt = Date.now();
  await closeRequest(windows[0]);
  let timer;
  const end = await Promise.race([exited, new Promise((r) => { timer = setTimeout(() => r(null), LIMIT_MS); })]);
  clearTimeout(timer);
  if (!end) throw new Error(`the program did not end within ${LIMIT_MS / 1000} s of the window's close`);
  if (end.code !== 0) throw new Error(`the program ended with ${end.signal ? `signal ${end.signal}` : `status ${end.code}`}`);
  // The page's settings live in the named web profile, in the user's data folder.
  const profile = path.join(home, '.local', 'share', 'Vandrelico', 'QtWebEngine', 'vandrelico');
  if (!existsSync(profile)) throw new Error(`no web profile at ${profile}`);
  console.log(`release start: window shown ${shownMs} ms, memory list ${listMs} ms, `
    + `exit 0 ${Date.now() - closedAt} ms after the close, ${Date.now() - startedAt} ms in all`);
} catch (e) {
  failure = e;
  screenshot();
} finally {
  browser?.disconnect();
  if (running()) {
    proc.kill('SIGKILL');
    await exited;
  }
  rmSync(scratch, { recursive: true, force: true });
}
if (failure) {
  console.error(`release start FAILED: ${failure.message}\n${stderr}`);
  process.exit(1);
}
