// Saving a 99-memory scene with one-second loops as a package and writing it to a pedal folder,
// driven from the real window, beside the command layer's own time for the same work through
// tools/command-driver, run by run in turn. Three journeys, each timed inside the page up to the
// frame that shows its end: Save (destination chosen) until the save-with-audio question shows,
// beside `plan_audio_save`; its Save until "Saved to" shows, beside `save_scene`; Write in the
// write dialog until the success banner, beside `write_scene_to_pedal`. Every run starts the
// program afresh on fresh folders, so the default is 10 runs rather than 30 (about 5 s a run).
// Printed, never asserted. Run under X after building with -DVANDRELICO_E2E=ON and `npm ci` in
// tests/e2e:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/ui/save-and-write.mjs [runs]
import path from 'node:path';
import { App } from '../../tests/e2e/lib/harness.mjs';
import { driverSession, mountedDemoPedal, scratch } from '../../tests/e2e/lib/pedal.mjs';
import { click, dialog } from '../../tests/e2e/lib/window.mjs';
import { summary, timeInPage } from './lib/timing.mjs';

const runs = Number(process.argv[2] || 10);

/** The full scene (a package of 99 loops) and an empty pedal to write it to, in its volumes folder. */
function fixtures() {
  const full = mountedDemoPedal({ allLoops: true });
  const target = mountedDemoPedal({ loops: 0 });
  return { scene: full.demoPackage, volumes: target.volumes, volume: target.volume, out: path.join(scratch('bench-save'), 'Full.vandrelico') };
}

const pressButton = (dialogName, text) =>
  `Array.from(document.querySelectorAll('[data-dialogo="${dialogName}"] button')).find((b) => b.textContent.trim() === '${text}' && !b.disabled).click();`;

async function throughTheWindow(f) {
  const app = await App.start({ volumes: f.volumes });
  try {
    const { page } = app;
    await app.waitUntilVisible();
    app.queueDialogAnswers([f.scene]);
    await click(app, '[data-abrir]');
    await page.waitForSelector('tr[data-memoria="99"]', { timeout: 30000 });
    await page.waitForFunction(() => !document.querySelector('[data-ocupado]'));

    app.queueDialogAnswers([f.out]);
    const ask = await timeInPage(
      page,
      "document.querySelector('[data-guardar]').click();",
      "return document.querySelector('[data-dialogo=\"guardar-con-audio\"]') !== null;",
    );
    const save = await timeInPage(
      page,
      pressButton('guardar-con-audio', 'Save'),
      "return document.querySelector('[data-guardado]')?.textContent?.includes(a) === true;",
      `Saved to ${f.out}`,
    );

    // Write to pedal without a pedal: it connects for the write and keeps the scene.
    await click(app, '[data-escribir-pedal]');
    await dialog(app, 'escribir-al-pedal', 30000);
    const write = await timeInPage(
      page,
      pressButton('escribir-al-pedal', 'Write'),
      "return /written to the pedal\\.$/.test(document.querySelector('[data-escrito-en-pedal]')?.textContent?.trim() ?? '');",
    );
    return { ask, save, write };
  } finally {
    await app.stop();
  }
}

/** The same plan, save and write through the line driver: each command's time from its line to its answer. */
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
    const ask = await timed('plan_audio_save', { path: f.out });
    const save = await timed('save_scene', { path: f.out });
    const write = await timed('write_scene_to_pedal', { path: f.volume, expected: null });
    return { ask, save, write };
  } finally {
    session.end();
  }
}

const window = [];
const driver = [];
for (let i = 0; i < runs; i++) {
  window.push(await throughTheWindow(fixtures()));
  driver.push(await throughTheDriver(fixtures()));
}
const column = (rows, k) => rows.map((r) => r[k]);
console.log(`runs: ${runs} (99 memories, one-second loops; window and command layer in turn)`);
summary('Save → save-with-audio question', column(window, 'ask'), 'plan + 50 ms', column(driver, 'ask'), 'plan_audio_save');
summary('its Save → "Saved to"', column(window, 'save'), '1.2 × driver', column(driver, 'save'), 'save_scene');
summary('Write → success banner', column(window, 'write'), '1.2 × driver', column(driver, 'write'), 'write_scene_to_pedal');
