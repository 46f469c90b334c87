// Start-up benchmark of the program in its real window (run on a display; bench_startup starts a
// virtual one when there is none):
//   - time from process start to the window shown by the page once its fonts are ready,
//   - memory of the whole process tree (the program and its web-engine processes) after start-up
//     and after opening a 99-memory pedal folder,
//   - time for a 60-second stereo preview to reach the page as an ArrayBuffer.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, mkdtempSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { App, buildDir, visibleWindows, sleep } from '../../tests/e2e/lib/harness.mjs';

const runs = Number(process.env.RUNS || 5);
const program = path.join(buildDir, 'vandrelico');

function descendants(root) {
  const children = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) out.push(...(children.get(out[i]) || []));
  return out;
}

// Resident memory of the tree in MiB: the plain sum of RSS (counts shared pages once per
// process) and the sum of PSS (shares them out).
function memory(root) {
  let rss = 0; let pss = 0;
  const pids = descendants(root);
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(rollup.match(/^Rss:\s+(\d+)/m)[1]);
      pss += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
    } catch { /* gone */ }
  }
  return { processes: pids.length, rssMiB: rss / 1024, pssMiB: pss / 1024 };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x) => x.toFixed(1);

const scratch = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-bench-'));
const pedal = execFileSync(path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'), [scratch, '--preview-seconds', '60']).toString().trim();

const startups = []; const idle = []; const opened = []; const previews = [];
for (let i = 0; i < runs; i++) {
  const app = await App.start({ executable: program, connect: false });
  let shownAt = null;
  while (Date.now() - app.startedAt < 20000) {
    if ((await visibleWindows()).length) { shownAt = Date.now(); break; }
    await sleep(5);
  }
  try {
    if (shownAt === null) {
      // Reported and left out, so one stalled start on a busy machine does not hide the rest.
      console.error(`run ${i + 1}: the window was not shown within 20 s; left out\n${app.stderr}`);
      continue;
    }
    await app.connect();
    const fonts = await app.page.evaluate(() => document.fonts.status);
    if (fonts !== 'loaded') throw new Error(`fonts ${fonts} when the window was shown`);
    startups.push(shownAt - app.startedAt);
    await sleep(1000);
    idle.push(memory(app.proc.pid));
    const r = await app.invoke('open_scene', { path: pedal });
    if (r.kind !== 'ok') throw new Error(`open_scene: ${r.payload}`);
    await app.invoke('list_memories', {});
    await sleep(500);
    opened.push(memory(app.proc.pid));
    for (let k = 0; k < 3; k++) {
      previews.push(await app.page.evaluate(async () => {
        const start = performance.now();
        const reply = await window.__e2e.invoke('get_audio_preview', { index: 1 });
        const buffer = await new Promise((resolve, reject) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', JSON.parse(reply.payload).url);
          xhr.responseType = 'arraybuffer';
          xhr.onload = () => resolve(xhr.response);
          xhr.onerror = reject;
          xhr.send();
        });
        if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < 60 * 44100 * 4) throw new Error('short preview');
        return performance.now() - start;
      }));
    }
  } finally {
    await app.stop();
  }
}

if (!startups.length) throw new Error('no run showed the window');
console.log(`start-up to window shown with fonts ready (${startups.length} of ${runs} runs): median ${median(startups)} ms, min ${Math.min(...startups)} ms, max ${Math.max(...startups)} ms`);
const m = (xs, k) => fmt(median(xs.map((x) => x[k])));
console.log(`memory after start-up: ${idle[0].processes} processes, RSS ${m(idle, 'rssMiB')} MiB, PSS ${m(idle, 'pssMiB')} MiB (medians)`);
console.log(`memory after opening a 99-memory pedal folder: RSS ${m(opened, 'rssMiB')} MiB, PSS ${m(opened, 'pssMiB')} MiB (medians)`);
console.log(`60 s stereo preview to an ArrayBuffer (${previews.length} runs): median ${fmt(median(previews))} ms, min ${fmt(Math.min(...previews))} ms, max ${fmt(Math.max(...previews))} ms`);
