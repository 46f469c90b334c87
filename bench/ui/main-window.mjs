// Times of the main window in the real program, measured inside the page up to the frame that
// shows the result: opening a 99-memory pedal folder until its rows are painted; a tempo edit and
// a name edit until the row shows the new value (the edit and its whole reload); ArrowDown in the
// list until the panel names the next memory, and until it also holds that memory's settings.
// Beside the edits and the select, their floor from the same run: the commands they wait for
// (`edit_memory_field` then `list_memories`; `get_memory`) through the page's bridge alone.
// Printed, never asserted.
// Run under X after building with -DVANDRELICO_E2E=ON and `npm ci` in tests/e2e:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/ui/main-window.mjs [runs]
import { App } from '../../tests/e2e/lib/harness.mjs';
import { bridgeTime, summary, timeInPage } from './lib/timing.mjs';
import { demo, emptyVolumes, fullPedal, openFromToolbar, openGroup, openPanel } from '../../tests/e2e/lib/scenes.mjs';

const runs = Number(process.argv[2] || 50);

const fixture = fullPedal();
const other = demo().pedal;
const app = await App.start({ volumes: emptyVolumes() });
try {
  const { page } = app;
  await app.waitUntilVisible();
  await openFromToolbar(app, fixture, 99);

  // Open: alternate two pedal folders whose first memories have different names.
  const opens = [];
  for (let i = 0; i < runs; i++) {
    const [folder, first] = i % 2 === 0 ? [other, 'INTRO'] : [fixture, 'VERSE 1'];
    app.queueDialogAnswers([folder]);
    opens.push(await timeInPage(
      page,
      "document.querySelector('[data-abrir]').click();",
      "const c = document.querySelector('tr[data-memoria=\"1\"] td:nth-child(2)'); return document.querySelectorAll('tr[data-memoria]').length === 99 && c && c.textContent === a;",
      first,
    ));
  }
  if (runs % 2 === 1) await openFromToolbar(app, fixture, 99);

  // Edit: memory 2's tempo, then its name, typed and committed with Enter, until the row shows it.
  await openPanel(page, 2);
  await openGroup(page, 'MASTER');
  await app.bridge();
  const edit = async (input, column, section, field, valueAt) => {
    const times = [];
    const floor = [];
    for (let i = 0; i < runs; i++) {
      const value = valueAt(i);
      times.push(await timeInPage(
        page,
        `const input = document.querySelector('aside[data-panel-detalle] ${input}');
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, a);
         input.dispatchEvent(new Event('input', { bubbles: true }));
         input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));`,
        `return document.querySelector('tr[data-memoria="2"] td:nth-child(${column})')?.textContent.trim() === a;`,
        value,
      ));
      // The same value again (the edit is recorded all the same) and the rows read back.
      floor.push(
        (await bridgeTime(page, 'edit_memory_field', { index: 2, section, field, value })) +
          (await bridgeTime(page, 'list_memories', {})),
      );
    }
    return [times, floor];
  };
  const [edits, editFloor] = await edit('input[data-campo-numero="Tempo"]', 4, 'MASTER', 'Tempo', (i) => (100 + (i % 50) + 0.5).toFixed(1));
  const [names, nameFloor] = await edit('#campo-nombre', 2, 'NAME', 'NAME', (i) => `TAKE ${i % 2 ? 'B' : 'A'}${i % 10}`);

  // Select: ArrowDown and ArrowUp on the focused row until the panel names the memory, then
  // until it also holds that memory's settings (they follow `get_memory`).
  const selectFloor = [];
  const select = async (until) => {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const [from, to, key] = i % 2 === 0 ? [2, 3, 'ArrowDown'] : [3, 2, 'ArrowUp'];
      await page.focus(`tr[data-memoria="${from}"]`);
      times.push(await timeInPage(
        page,
        `document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: '${key}', bubbles: true, cancelable: true }));`,
        `const p = document.querySelector('aside[data-panel-detalle]'); return p?.querySelector('h2')?.textContent === 'Memory ${to}'${until};`,
        null,
      ));
      // The floor once the panel has its settings, so that it waits behind nothing of the journey.
      await page.waitForFunction(() => !document.querySelector('aside[data-panel-detalle]')?.hasAttribute('aria-busy'));
      selectFloor.push(await bridgeTime(page, 'get_memory', { index: from }));
    }
    return times;
  };
  const selects = await select('');
  const settled = await select(" && !p.hasAttribute('aria-busy')");

  console.log(`runs: ${runs}`);
  summary('open 99-memory folder → painted', opens, '< 500 ms');
  summary('field edit → row painted', edits, '< 50 ms at p95', editFloor, 'edit + list_memories');
  summary('name edit → row painted', names, '< 50 ms at p95', nameFloor, 'edit + list_memories');
  summary('ArrowDown → panel painted', selects, '< 50 ms at p95', selectFloor, 'get_memory');
  summary('ArrowDown → its settings painted', settled, 'none set', selectFloor, 'get_memory');
} finally {
  await app.stop();
}
