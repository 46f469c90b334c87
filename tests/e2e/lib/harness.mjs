// Starts the real program (the e2e test build) on the current X display with a fresh home
// folder, connects to its page over the DevTools protocol and drives it through the page's own
// QWebChannel objects, the shell's test control socket and the X server.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import puppeteer from 'puppeteer-core';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../../..');
export const buildDir = process.env.VANDRELICO_BUILD_DIR || path.join(repo, 'build');
export const screensDir = path.join(buildDir, 'e2e-screens');
export const executables = {
  app: path.join(buildDir, 'e2e', 'vandrelico-e2e'),
  brokenProfile: path.join(buildDir, 'e2e', 'vandrelico-e2e-broken-profile'),
  closeRequest: path.join(buildDir, 'e2e', 'x11-close-request'),
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export function freshHome(tag = 'home') {
  return mkdtempSync(path.join(os.tmpdir(), `vandrelico-e2e-${tag}-`));
}

// The environment of one run: a home folder of its own (web profile, local storage), remote
// debugging on a free loopback port, and the test hooks.
function environment({ home, port, control, dialogs, volumes, ignoreShow, extra }) {
  const env = { ...process.env, HOME: home, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` };
  for (const k of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[k];
  env.XDG_RUNTIME_DIR = path.join(home, 'runtime');
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  if (process.getuid && process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  env.VANDRELICO_TEST_CONTROL = control;
  env.VANDRELICO_TEST_DIALOGS = dialogs;
  if (volumes) env.VANDRELICO_TEST_VOLUMES = volumes;
  if (ignoreShow) env.VANDRELICO_TEST_IGNORE_SHOW = '1';
  return { ...env, ...extra };
}

export class App {
  // options: home (reuse a profile), ignoreShow, volumes, env, executable, args (command line)
  static async start(options = {}) {
    const app = new App();
    app.home = options.home || freshHome();
    app.port = await freePort();
    app.control = path.join(app.home, 'control.sock');
    app.dialogs = path.join(app.home, 'dialogs.json');
    writeFileSync(app.dialogs, '[]');
    app.startedAt = Date.now();
    app.stderr = '';
    app.proc = spawn(options.executable || executables.app, options.args || [], {
      env: environment({ ...options, home: app.home, port: app.port, control: app.control, dialogs: app.dialogs, extra: options.env }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    app.proc.stderr.on('data', (d) => { app.stderr += d.toString(); });
    app.exited = new Promise((resolve) => app.proc.on('exit', (code, signal) => resolve({ code, signal })));
    if (options.connect !== false) await app.connect();
    return app;
  }

  async connect() {
    this.browser = await this.#connect();
    this.page = await this.#appPage();
  }

  async #connect() {
    const deadline = Date.now() + 20000;
    for (;;) {
      try {
        return await puppeteer.connect({ browserURL: `http://127.0.0.1:${this.port}`, defaultViewport: null });
      } catch (e) {
        if (Date.now() > deadline || this.proc.exitCode !== null) throw new Error(`cannot reach the page: ${e.message}\n${this.stderr}`);
        await sleep(100);
      }
    }
  }

  async #appPage() {
    const target = await this.browser.waitForTarget((t) => t.type() === 'page' && t.url().startsWith('app://localhost'), { timeout: 20000 });
    return target.page();
  }

  // The page's bridge, through a second QWebChannel client of the page's own transport, so the
  // tests never depend on the front end's code. Its request ids are moved far above the page's,
  // and each client only sees the answers to its own requests.
  async bridge() {
    await this.page.waitForFunction(() => typeof QWebChannel === 'function' && window.qt && qt.webChannelTransport, { timeout: 20000 });
    await this.page.evaluate(() => new Promise((resolve) => {
      if (window.__e2e) return resolve();
      const OFFSET = 1e9;
      const transport = qt.webChannelTransport;
      let pageHandler = transport.onmessage;
      const mine = { send: (m) => { const d = JSON.parse(m); if ('id' in d) d.id += OFFSET; transport.send(JSON.stringify(d)); }, onmessage: null };
      // Back-end events that a test keeps from the page's own client (so the page does not act
      // on them, e.g. quit on "cierre-solicitado"); the test's client still gets them.
      const hidden = new Set();
      const dispatch = (message) => {
        const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
        const ours = typeof data.id === 'number' && data.id >= OFFSET;
        const hide = Array.isArray(data.args) && hidden.has(data.args[0]);
        if (!ours && !hide && pageHandler) { try { pageHandler(message); } catch (e) { console.error(e); } }
        if (mine.onmessage && (ours || !('id' in data))) {
          if (ours) data.id -= OFFSET;
          mine.onmessage({ data: JSON.stringify(data) });
        }
      };
      Object.defineProperty(transport, 'onmessage', { configurable: true, get: () => dispatch, set: (h) => { pageHandler = h; } });
      new QWebChannel(mine, (channel) => {
        const bridge = channel.objects.bridge;
        const e2e = { bridge, events: [], drops: [], seq: 5e8, hidden };
        bridge.backendEvent.connect((name, payload) => e2e.events.push({ name, payload }));
        bridge.fileDrop.connect((kind, paths, x, y) => e2e.drops.push({ kind, paths: JSON.parse(paths), x, y }));
        e2e.invoke = (name, args = {}) => new Promise((done) => {
          const id = ++e2e.seq;
          const handler = (rid, kind, payload) => {
            if (rid !== id) return;
            bridge.commandReplied.disconnect(handler);
            done({ kind, payload });
          };
          bridge.commandReplied.connect(handler);
          bridge.invoke(id, name, typeof args === 'string' ? args : JSON.stringify(args));
        });
        // The shell's service that tells a reloaded page which scene the back end holds.
        e2e.heldScene = () => new Promise((done) => {
          const id = ++e2e.seq;
          const handler = (rid, kind, payload) => {
            if (rid !== id) return;
            bridge.commandReplied.disconnect(handler);
            done({ kind, payload });
          };
          bridge.commandReplied.connect(handler);
          bridge.heldScene(id);
        });
        e2e.dialog = (method, options) => new Promise((done) => {
          const id = ++e2e.seq;
          const handler = (rid, pathJson) => {
            if (rid !== id) return;
            bridge.dialogClosed.disconnect(handler);
            done(pathJson);
          };
          bridge.dialogClosed.connect(handler);
          bridge[method](id, JSON.stringify(options));
        });
        window.__e2e = e2e;
        resolve();
      });
    }));
  }

  // One command through the bridge: {kind, payload} as the page receives them.
  async invoke(name, args = {}) {
    await this.bridge();
    return this.page.evaluate((n, a) => window.__e2e.invoke(n, a), name, args);
  }

  // The scene that the back end holds, as the shell tells a reloaded page: null or its object.
  async heldScene() {
    await this.bridge();
    const r = await this.page.evaluate(() => window.__e2e.heldScene());
    if (r.kind !== 'ok') throw new Error(`heldScene: ${r.kind} ${r.payload}`);
    return JSON.parse(r.payload);
  }

  // Waits until the page's renderer runs the entry page with a process other than `notPid`.
  async waitForPage({ notPid = null, timeout = 10000 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const p = await this.ctl({ op: 'page' });
      if (p.alive && p.pid > 0 && p.pid !== notPid) return p;
      if (Date.now() > deadline) throw new Error(`the page did not come back: ${JSON.stringify(p)}`);
      await sleep(50);
    }
  }

  // close_app: the process may end before its reply reaches the page, so nobody waits for it.
  async closeApp() {
    await this.bridge();
    await this.page.evaluate(() => { setTimeout(() => window.__e2e.invoke('close_app', {}), 50); });
  }

  // Keeps these back-end events from the page's own client.
  async hideEventsFromPage(names) {
    await this.bridge();
    await this.page.evaluate((n) => n.forEach((x) => window.__e2e.hidden.add(x)), names);
  }

  async events() {
    await this.bridge();
    return this.page.evaluate(() => window.__e2e.events);
  }

  async waitForEvent(name, timeout = 5000) {
    await this.bridge();
    await this.page.waitForFunction((n) => window.__e2e.events.some((e) => e.name === n), { timeout }, name);
    return this.events();
  }

  // Answers for the next file dialogs: paths, or null for a cancel.
  queueDialogAnswers(answers) {
    writeFileSync(this.dialogs, JSON.stringify(answers));
  }

  dialogRequests() {
    const log = `${this.dialogs}.log`;
    if (!existsSync(log)) return [];
    return readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
  }

  // One request on the shell's test control socket.
  async ctl(request) {
    return new Promise((resolve, reject) => {
      const s = net.createConnection(this.control);
      let buffer = '';
      s.on('data', (d) => {
        buffer += d.toString();
        const nl = buffer.indexOf('\n');
        if (nl >= 0) { s.end(); resolve(JSON.parse(buffer.slice(0, nl))); }
      });
      s.on('error', reject);
      s.write(`${JSON.stringify(request)}\n`);
    });
  }

  async waitUntilVisible(timeout = 10000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const w = await this.ctl({ op: 'window' });
      if (w.visible) return w;
      if (Date.now() > deadline) throw new Error('the window never became visible');
      await sleep(20);
    }
  }

  async screenshot(name) {
    mkdirSync(screensDir, { recursive: true });
    const file = path.join(screensDir, `${name.replace(/[^a-zA-Z0-9_-]+/g, '-')}.png`);
    await run('import', ['-window', 'root', file]);
    return file;
  }

  async stop() {
    try { this.browser?.disconnect(); } catch { /* gone already */ }
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      this.proc.kill('SIGTERM');
      const t = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(t);
    }
  }
}

// Colour of one pixel of the X screen, "#rrggbb".
export async function pixelAt(x, y) {
  return (await pixelsAt([[x, y]]))[0];
}

// Colours of several pixels of the X screen, all from one capture of it.
export async function pixelsAt(points) {
  const format = points.map(([x, y]) => `%[hex:p{${x},${y}}]`).join(' ');
  const { stdout } = await run('convert', ['x:root', '-depth', '8', '-format', format, 'info:']);
  return stdout.trim().split(/\s+/).map((hex) => `#${hex.slice(0, 6).toLowerCase()}`);
}

// X11 window id as the xdotool/xprop tools print it.
export async function visibleWindows(name = '^Vandrelico$') {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', name]);
    return stdout.trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export async function xprop(windowId, property) {
  const { stdout } = await run('xprop', ['-id', String(windowId), property]);
  return stdout;
}

export async function closeRequest(windowId) {
  await run(executables.closeRequest, [String(windowId)]);
}

// Runs `body(app)` with a started program, saves the end state's screenshot under the test's
// name, and always stops the program.
export async function withApp(t, options, body) {
  const app = await App.start(options);  // options.connect false: no page connection
  try {
    await body(app);
  } finally {
    // Let the page present its last state (two frames, then any short transition) before the shot.
    try {
      await Promise.race([
        app.page?.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))),
        sleep(1000),
      ]);
      await sleep(300);
    } catch { /* the page is gone: shoot what is left */ }
    try { await app.screenshot(t.name); } catch { /* no display left to shoot */ }
    await app.stop();
  }
}
