// The player in the real program: selecting a memory that holds a 60-second stereo loop until its
// waveform is drawn and the player is ready (median and p95), and the page's JS heap and the
// process tree's memory after cycling through such memories 20 times, then 200 times (players and
// object URLs must be released). Printed, never asserted.
// Run under X after building with -DVANDRELICO_E2E=ON and `npm ci` in tests/e2e:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/ui/audio-player.mjs [runs]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { App } from '../../tests/e2e/lib/harness.mjs';
import { demoScene, openScene, showMemory, tempDir, writeWav } from '../../tests/e2e/lib/scene-tools.mjs';

const runs = Number(process.argv[2] || 30);
const MEMORIES = [4, 6, 7, 8, 9, 13, 14, 15, 16, 17];

function summary(name, values, aim) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.ceil(q * v.length) - 1)];
  console.log(`${name.padEnd(40)} median ${at(0.5).toFixed(1).padStart(7)} ms   p95 ${at(0.95).toFixed(1).padStart(7)} ms   (aim: ${aim})`);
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

// Clicks a row and resolves with the time until the panel's player for it is ready and painted.
const selectUntilDrawn = (page, index) =>
  page.evaluate(
    (n) =>
      new Promise((resolve) => {
        const t0 = performance.now();
        document.querySelector(`tr[data-memoria="${n}"]`).click();
        const check = () => {
          const shows = document.querySelector('aside[data-panel-detalle]')?.getAttribute('aria-label')?.endsWith(` ${n}`);
          const ready = document.querySelector('[data-reproducir]:not([disabled])');
          if (shows && ready) requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(check);
        };
        check();
      }),
    index,
  );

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

  const times = [];
  for (let i = 0; i < runs; i++) times.push(await selectUntilDrawn(page, MEMORIES[i % MEMORIES.length]));
  console.log(`runs: ${runs}`);
  summary('select a 60 s loop → waveform drawn', times, '< 300 ms at p95');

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
