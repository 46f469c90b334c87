// What the window benchmarks share: a journey timed inside the page up to the frame that shows
// its end, and one printed line per journey with its floor from the same run.

/** The value at quantile q (nearest rank) of the values. */
export function quantile(values, q) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.max(0, Math.ceil(q * v.length) - 1))];
}

const ms = (x) => `${x.toFixed(1).padStart(6)} ms`;

/** Median and p95 of a journey, and of its floor (named) when there is one. */
export function summary(name, values, aim, floor = null, floorName = '') {
  let line = `${name.padEnd(34)} median ${ms(quantile(values, 0.5))}   p95 ${ms(quantile(values, 0.95))}`;
  if (floor) {
    const m = quantile(floor, 0.5);
    line += `   | ${floorName} median ${ms(m)} p95 ${ms(quantile(floor, 0.95))}   window/floor ${(quantile(values, 0.5) / m).toFixed(2)}`;
  }
  console.log(`${line}   (aim: ${aim})`);
}

/**
 * Runs `start` (a function body taking `a`) in the page and resolves with the milliseconds until a
 * frame is painted after `done` (likewise) holds.
 */
export const timeInPage = (page, start, done, arg = null) =>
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

/** One command through the page's bridge (the test client of the harness), timed from the page. */
export const bridgeTime = (page, name, args) =>
  page.evaluate(async (n, a) => {
    const t0 = performance.now();
    const r = await window.__e2e.invoke(n, a);
    if (r.kind !== 'ok') throw new Error(`${n}: ${r.kind} ${r.payload}`);
    return performance.now() - t0;
  }, name, args);
