// Saving a 99-memory scene with one-second loops as a package and writing it to a pedal folder,
// driven from the real window: wall time from the click to the success text, beside the command
// layer's own time for the same work through tools/command-driver. Printed, never asserted.
// Run under X after building with -DVANDRELICO_E2E=ON and `npm ci` in tests/e2e:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/ui/save-and-write.mjs [runs]
import path from 'node:path';
import { App } from '../../tests/e2e/lib/harness.mjs';
import { driverSession, mountedDemoPedal, scratch } from '../../tests/e2e/lib/pedal.mjs';
import { click, clickButton, dialog, waitForText } from '../../tests/e2e/lib/window.mjs';

const runs = Number(process.argv[2] || 3);

/** The full scene (a package of 99 loops) and an empty pedal to write it to, in its volumes folder. */
function fixtures() {
  const full = mountedDemoPedal({ allLoops: true });
  const target = mountedDemoPedal({ loops: 0 });
  return { scene: full.demoPackage, volumes: target.volumes, volume: target.volume, out: path.join(scratch('bench-save'), 'Full.vandrelico') };
}

async function throughTheWindow(f) {
  const app = await App.start({ volumes: f.volumes });
  try {
    await app.waitUntilVisible();
    app.queueDialogAnswers([f.scene]);
    await click(app, '[data-abrir]');
    await app.page.waitForSelector('tr[data-memoria="99"]', { timeout: 30000 });

    app.queueDialogAnswers([f.out]);
    await click(app, '[data-guardar]');
    await dialog(app, 'guardar-con-audio', 30000);
    const saveStart = performance.now();
    await clickButton(app, '[data-dialogo="guardar-con-audio"]', 'Save');
    await waitForText(app, '[data-guardado]', `Saved to ${f.out}`, 120000);
    const save = performance.now() - saveStart;
    // The same save through the window's bridge alone, without the page's flow and drawing.
    const bridgeStart = performance.now();
    const bridged = await app.invoke('save_scene', { path: `${f.out}-bridge.vandrelico` });
    if (bridged.kind !== 'ok') throw new Error(bridged.payload);
    const bridge = performance.now() - bridgeStart;

    // Write to pedal without a pedal: it connects for the write and keeps the scene.
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal', 30000);
    const writeStart = performance.now();
    await clickButton(app, '[data-dialogo="escribir-al-pedal"]', 'Write');
    await waitForText(app, '[data-escrito-en-pedal]', /written to the pedal\.$/, 120000);
    const write = performance.now() - writeStart;
    return { save, write, bridge };
  } finally {
    await app.stop();
  }
}

/** The same save and write through the line driver: each command's time from its line to its answer. */
async function throughTheDriver(f) {
  const session = driverSession();
  const timed = async (cmd, args) => {
    const start = performance.now();
    const line = await session.call(cmd, args);
    if (!('reply' in line)) throw new Error(`${cmd}: ${JSON.stringify(line)}`);
    return performance.now() - start;
  };
  try {
    await timed('open_scene', { path: f.scene });
    const save = await timed('save_scene', { path: f.out });
    const write = await timed('write_scene_to_pedal', { path: f.volume, expected: null });
    return { save, write };
  } finally {
    session.end();
  }
}

const window = [];
const driver = [];
for (let i = 0; i < runs; i++) {
  let f = fixtures();
  window.push(await throughTheWindow(f));
  f = fixtures();
  driver.push(await throughTheDriver(f));
}
const median = (rows, k) => rows.map((r) => r[k]).sort((a, b) => a - b)[Math.floor(rows.length / 2)];
console.log(`runs: ${runs} (99 memories, one-second loops)`);
for (const k of ['save', 'write']) {
  const w = median(window, k);
  const d = median(driver, k);
  console.log(`${k.padEnd(5)} window ${w.toFixed(0).padStart(6)} ms   command layer ${d.toFixed(0).padStart(6)} ms   window adds ${(((w - d) / d) * 100).toFixed(1)} %`);
}
console.log(`save through the window's bridge alone (no page flow): ${median(window, 'bridge').toFixed(0)} ms`);
