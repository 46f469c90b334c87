// Sizes of the production front end (run `npm run build` in ui/ first): node bench/ui/bundle-size.mjs
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync, brotliCompressSync } from 'node:zlib';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/dist');
const walk = (dir) => readdirSync(dir).flatMap((f) => {
  const p = path.join(dir, f);
  return statSync(p).isDirectory() ? walk(p) : [p];
});
const totals = { js: 0, css: 0 };
for (const file of walk(dist).sort()) {
  const bytes = readFileSync(file);
  const ext = path.extname(file).slice(1);
  if (ext in totals) totals[ext] += bytes.length;
  console.log(`${path.relative(dist, file).padEnd(48)} ${String(bytes.length).padStart(8)} B  gzip ${String(gzipSync(bytes).length).padStart(7)}  brotli ${String(brotliCompressSync(bytes).length).padStart(7)}`);
}
console.log(`script: ${(totals.js / 1000).toFixed(1)} kB (anchor 585 kB), style sheet: ${(totals.css / 1000).toFixed(1)} kB (anchor 33 kB)`);
