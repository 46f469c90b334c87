// Time from navigation to the first paint with the page's own fonts, in the real window.
// Run under X (xvfb-run) after building with -DVANDRELICO_E2E=ON and `npm ci` in tests/e2e:
//   xvfb-run -a node bench/ui/first-paint.mjs [runs]
import { App, sleep } from '../../tests/e2e/lib/harness.mjs';

const runs = Number(process.argv[2] || 5);
const rows = [];
for (let i = 0; i < runs; i++) {
  const app = await App.start();
  try {
    await app.waitUntilVisible();
    const spawnToVisible = Date.now() - app.startedAt;
    await app.page.waitForFunction(() => performance.getEntriesByName('vandrelico:window-shown').length > 0);
    await sleep(100);
    const page = await app.page.evaluate(() => {
      const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
      return { fcp: at('first-contentful-paint'), fonts: at('vandrelico:fonts-ready'), shown: at('vandrelico:window-shown') };
    });
    rows.push({ ...page, spawnToVisible });
  } finally {
    await app.stop();
  }
}
const median = (k) => {
  const v = rows.map((r) => r[k]).filter((x) => x !== null).sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)].toFixed(1) : 'n/a';
};
console.log(`runs: ${runs}`);
console.log(`navigation → first contentful paint: ${median('fcp')} ms (median)`);
console.log(`navigation → fonts ready:            ${median('fonts')} ms`);
console.log(`navigation → window shown:           ${median('shown')} ms`);
console.log(`process start → window visible:      ${median('spawnToVisible')} ms`);
