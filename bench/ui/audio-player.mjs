// The player in the real program: selecting a memory that holds a 60-second stereo loop until its
// waveform is drawn and the player is ready (median and p95), beside its floor in the same run (the
// preview asked through the window's bridge until the page holds its answer), the split of that
// time as the page sees it, and the page's JS heap and the process tree's memory after cycling
// through such memories 20 times, then 200 times (players and preview URLs must be released).
// Printed, never asserted. With --trace FILE, a DevTools performance trace of five selections is
// written there and the renderer's main-thread time in it is summed by event.
// Run under X after building with -DVANDRELICO_E2E=ON and `npm ci` in tests/e2e:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/ui/audio-player.mjs [runs] [--trace FILE]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { App } from '../../tests/e2e/lib/harness.mjs';
import { demoScene, openScene, showMemory, tempDir, writeWav } from '../../tests/e2e/lib/scene-tools.mjs';

const args = process.argv.slice(2);
const traceAt = args.indexOf('--trace');
const traceFile = traceAt >= 0 ? args.splice(traceAt, 2)[1] : null;
const runs = Number(args[0] || 30);
const MEMORIES = [4, 6, 7, 8, 9, 13, 14, 15, 16, 17];

const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.max(0, Math.ceil(q * v.length) - 1))];
};

function summary(name, values, aim = '') {
  const f = (x) => (x === undefined ? '    —' : x.toFixed(1).padStart(7));
  console.log(`${name.padEnd(44)} median ${f(quantile(values, 0.5))} ms   p95 ${f(quantile(values, 0.95))} ms${aim ? `   (aim: ${aim})` : ''}`);
}

// Resident memory of a process and all its descendants, in MiB.
function treeMemory(pid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString().trim().split('\n').map((l) => l.trim().split(/\s+/).map(Number));
  const tree = new Set([pid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const [p, pp] of out) if (tree.has(pp) && !tree.has(p)) tree.add(p) && (grown = true);
  }
  let kib = 0;
  for (const p of tree) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'));
      if (m) kib += Number(m[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

// Marks, in the page's clock, of what the player does during one selection, from the outside: the
// preview asked on the bridge's transport and its answer there, the WAV bytes read whole by the
// page (when it reads them), the media element's source set and its metadata loaded.
const installProbe = (page) =>
  page.evaluate(() => {
    if (window.__probe) return;
    const probe = { on: false, marks: {} };
    const mark = (name) => {
      if (probe.on && !(name in probe.marks)) probe.marks[name] = performance.now();
    };
    const transport = qt.webChannelTransport;
    const send = transport.send.bind(transport);
    transport.send = (m) => {
      if (typeof m === 'string' && m.includes('get_audio_preview')) mark('asked');
      send(m);
    };
    // The shell's answers reach the page through the transport's handler, which the test bridge
    // has put behind a property: the probe goes in front of it.
    const handler = Object.getOwnPropertyDescriptor(transport, 'onmessage');
    const inner = transport.onmessage;
    Object.defineProperty(transport, 'onmessage', {
      configurable: true,
      get: () => (message) => {
        const text = typeof message.data === 'string' ? message.data : JSON.stringify(message.data);
        if (text.includes('__raw/')) mark('answered');
        inner(message);
      },
      set: (h) => handler.set?.(h),
    });
    const open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, url, ...rest) {
      // Before the page's own handler, which goes on to load the display.
      if (String(url).includes('/__raw/')) this.addEventListener('load', () => mark('read'));
      return open.call(this, method, url, ...rest);
    };
    const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
    Object.defineProperty(HTMLMediaElement.prototype, 'src', {
      configurable: true,
      get() { return src.get.call(this); },
      set(v) {
        if (v) {
          mark('loading');
          this.addEventListener('loadedmetadata', () => mark('metadata'), { once: true });
        }
        src.set.call(this, v);
      },
    });
    window.__probe = probe;
  });

// Clicks a row and resolves with the time until the panel's player for it is ready and painted,
// and the probe's marks relative to the click.
const selectUntilDrawn = (page, index) =>
  page.evaluate(
    (n) =>
      new Promise((resolve) => {
        const probe = window.__probe;
        probe.marks = {};
        probe.on = true;
        const t0 = performance.now();
        document.querySelector(`tr[data-memoria="${n}"]`).click();
        const check = () => {
          const shows = document.querySelector('aside[data-panel-detalle]')?.getAttribute('aria-label')?.endsWith(` ${n}`);
          // Ready, and built for this selection: an enabled button seen before the player's
          // reset has been drawn belongs to the memory shown before.
          const ready = document.querySelector('[data-reproducir]:not([disabled])') && 'loading' in probe.marks;
          if (shows && ready) {
            const readyAt = performance.now();
            requestAnimationFrame(() => {
              const drawn = performance.now();
              probe.on = false;
              const marks = Object.fromEntries(Object.entries(probe.marks).map(([k, v]) => [k, v - t0]));
              resolve({ total: drawn - t0, marks: { ...marks, ready: readyAt - t0, drawn: drawn - t0 } });
            });
          } else requestAnimationFrame(check);
        };
        check();
      }),
    index,
  );

// The floor: the preview asked through the window's bridge until its answer is in the page (the
// back end's work and the shell's hand-over, without the page reading or drawing anything).
const previewFloor = (page, index) =>
  page.evaluate(async (n) => {
    const t0 = performance.now();
    const reply = await window.__e2e.invoke('get_audio_preview', { index: n });
    if (reply.kind !== 'raw') throw new Error(`preview ${n}: ${reply.kind} ${reply.payload}`);
    return performance.now() - t0;
  }, index);

// The split of one selection, from the probe's marks: each step from the mark before it.
const STEPS = [
  ['asked', 'click → preview asked (panel, player built)'],
  ['answered', 'asked → answer in the page (back end, shell)'],
  ['read', 'answer → bytes read whole by the page'],
  ['loading', 'answer or bytes → display loading (page work)'],
  ['metadata', 'loading → audio metadata'],
  ['ready', 'loading → player ready'],
  ['drawn', 'ready → next frame'],
];
function split(samples) {
  console.log('split (each step from its own start; — when the step does not happen):');
  const from = { asked: 'click', answered: 'asked', read: 'answered', loading: 'read', metadata: 'loading', ready: 'loading', drawn: 'ready' };
  for (const [key, label] of STEPS) {
    const values = [];
    for (const m of samples) {
      let start = from[key];
      // A step that did not happen hands its start to the one after it.
      while (start !== 'click' && m[start] === undefined) start = from[start];
      const begin = start === 'click' ? 0 : m[start];
      if (m[key] !== undefined) values.push(m[key] - begin);
    }
    summary(`  ${label}`, values);
  }
}

// Main-thread time of the page's renderer in a trace, summed by top-level event under each task.
function traceSummary(file) {
  const { traceEvents } = JSON.parse(readFileSync(file, 'utf8'));
  const main = new Set(traceEvents.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const complete = traceEvents.filter((e) => e.ph === 'X' && main.has(`${e.pid}:${e.tid}`) && e.dur !== undefined).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const byName = new Map();
  let task = null;
  let child = null;
  for (const e of complete) {
    if (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask') {
      if (!task || e.ts >= task.ts + task.dur) { task = e; child = null; }
      continue;
    }
    if (!task || e.ts >= task.ts + task.dur) continue;
    if (child && e.ts < child.ts + child.dur) continue;
    child = e;
    byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
  }
  const top = [...byName.entries()].sort((a, b) => b[1] - a[1]).slice(0, 12);
  console.log(`renderer main thread in ${file}, by top-level event (ms over the traced selections):`);
  for (const [name, ms] of top) console.log(`  ${name.padEnd(40)} ${ms.toFixed(1).padStart(8)}`);
}

const demo = await demoScene();
const files = tempDir('bench-loops');
const app = await App.start({ env: { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-audio-output' } });
try {
  const { page } = app;
  await openScene(app, demo.pedal);
  // Sixty seconds of stereo in each memory, imported through the back end; the last import goes
  // through the panel, whose reload brings the list up to date.
  const last = MEMORIES[MEMORIES.length - 1];
  for (const [i, n] of MEMORIES.entries()) {
    const file = writeWav(files, `loop ${n} 120bpm.wav`, { seconds: 60, rate: 44100, bits: 16, hz: 110 + 20 * i });
    if (n === last) {
      await showMemory(app, n);
      app.queueDialogAnswers([file]);
      await page.click('[data-audio-panel] [data-importar]');
      break;
    }
    const { kind, payload } = await app.invoke('import_audio_to_memory', { index: n, sourcePath: file });
    if (kind !== 'ok') throw new Error(`import into ${n}: ${payload}`);
  }
  await page.waitForFunction((n) => document.querySelectorAll('tr[data-memoria] [data-mini-onda]').length >= n, { timeout: 20000 }, 19);
  await app.bridge();
  await installProbe(page);

  // The journey and its floor interleaved, so both meet the same load of the machine.
  const times = [];
  const floors = [];
  const marks = [];
  for (let i = 0; i < runs; i++) {
    const n = MEMORIES[i % MEMORIES.length];
    const one = await selectUntilDrawn(page, n);
    times.push(one.total);
    marks.push(one.marks);
    floors.push(await previewFloor(page, MEMORIES[(i + 5) % MEMORIES.length]));
  }
  console.log(`runs: ${runs}`);
  summary('select a 60 s loop → waveform drawn', times, '< 300 ms at p95');
  summary('floor: preview through the bridge', floors);
  split(marks);

  if (traceFile) {
    await page.tracing.start({ path: traceFile, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink', 'loading', 'toplevel'] });
    for (let i = 0; i < 5; i++) await selectUntilDrawn(page, MEMORIES[i % MEMORIES.length]);
    await page.tracing.stop();
    traceSummary(traceFile);
  }

  const cycle = async (count) => {
    for (let i = 0; i < count; i++) await selectUntilDrawn(page, MEMORIES[i % MEMORIES.length]);
  };
  await cycle(20);
  const after20 = await memoryNow(app);
  await cycle(180);
  const after200 = await memoryNow(app);
  const pct = (a, b) => `${(((b - a) / a) * 100).toFixed(1)} %`;
  console.log(`JS heap     after 20: ${after20.heap.toFixed(1)} MiB   after 200: ${after200.heap.toFixed(1)} MiB   (${pct(after20.heap, after200.heap)}; aim: within 10 %)`);
  console.log(`process tree after 20: ${after20.tree.toFixed(1)} MiB   after 200: ${after200.tree.toFixed(1)} MiB   (${pct(after20.tree, after200.tree)}; aim: within 10 %)`);
} finally {
  await app.stop();
}

async function memoryNow(app) {
  const session = await app.page.target().createCDPSession();
  try {
    await session.send('HeapProfiler.collectGarbage');
    const { usedSize } = await session.send('Runtime.getHeapUsage');
    return { heap: usedSize / 1024 / 1024, tree: treeMemory(app.proc.pid) };
  } finally {
    await session.detach();
  }
}
