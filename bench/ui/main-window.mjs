// Times of the main window in the real program, measured inside the page up to the frame that
// shows the result: opening a 99-memory pedal folder until its rows are painted; a field edit
// until the row shows the new value (the edit and its whole reload); ArrowDown in the list until
// the panel shows the next memory. Printed, never asserted.
// Run under X after building with -DVANDRELICO_E2E=ON and `npm ci` in tests/e2e:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/ui/main-window.mjs [runs]
import { App } from '../../tests/e2e/lib/harness.mjs';
import { demo, emptyVolumes, fullPedal, openFromToolbar, openGroup, openPanel } from '../../tests/e2e/lib/scenes.mjs';

const runs = Number(process.argv[2] || 50);

function summary(name, values, aim) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.ceil(q * v.length) - 1)];
  console.log(`${name.padEnd(34)} median ${at(0.5).toFixed(1).padStart(6)} ms   p95 ${at(0.95).toFixed(1).padStart(6)} ms   (aim: ${aim})`);
}

// Runs `start` in the page and resolves with the time until a frame is painted after `done()` holds.
const timeInPage = (page, start, done, arg) =>
  page.evaluate(
    (startSrc, doneSrc, a) =>
      new Promise((resolve) => {
        const startFn = new Function('a', startSrc);
        const doneFn = new Function('a', doneSrc);
        const t0 = performance.now();
        startFn(a);
        const check = () => {
          if (doneFn(a)) requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(check);
        };
        check();
      }),
    start,
    done,
    arg,
  );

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

  // Edit: the tempo of memory 2, typed and committed with Enter, until the row shows it.
  await openPanel(page, 2);
  await openGroup(page, 'MASTER');
  const edits = [];
  for (let i = 0; i < runs; i++) {
    const value = (100 + (i % 50) + 0.5).toFixed(1);
    edits.push(await timeInPage(
      page,
      `const input = document.querySelector('aside[data-panel-detalle] input[data-campo-numero="Tempo"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, a);
       input.dispatchEvent(new Event('input', { bubbles: true }));
       input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));`,
      "return document.querySelector('tr[data-memoria=\"2\"] td:nth-child(4)')?.textContent === a;",
      value,
    ));
  }

  // Select: ArrowDown and ArrowUp on the focused row until the panel shows the memory.
  const selects = [];
  for (let i = 0; i < runs; i++) {
    const [from, to, key] = i % 2 === 0 ? [2, 3, 'ArrowDown'] : [3, 2, 'ArrowUp'];
    await page.focus(`tr[data-memoria="${from}"]`);
    selects.push(await timeInPage(
      page,
      `document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: '${key}', bubbles: true, cancelable: true }));`,
      `return document.querySelector('aside[data-panel-detalle] h2')?.textContent === 'Memory ${to}';`,
      null,
    ));
  }

  console.log(`runs: ${runs}`);
  summary('open 99-memory folder → painted', opens, '< 500 ms');
  summary('field edit → row painted', edits, '< 50 ms at p95');
  summary('ArrowDown → panel painted', selects, '< 50 ms at p95');
} finally {
  await app.stop();
}
