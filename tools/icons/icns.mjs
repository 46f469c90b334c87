// node icns.mjs OUT TYPE=FILE.png...: writes an Apple icon file (ICNS) holding the given PNG
// images, each under its four-letter type (icp4 16 px, icp5 32, ic11 32 = 16@2x, ic12 64 = 32@2x,
// ic07 128, ic13 256 = 128@2x, ic08 256, ic14 512 = 256@2x, ic09 512, ic10 1024 = 512@2x).
// The format is a header ("icns", total length) and one entry per image (type, length with its
// 8-byte header, the PNG bytes); lengths are big-endian.
import { readFileSync, writeFileSync } from 'node:fs';

const [out, ...pairs] = process.argv.slice(2);
if (!out || !pairs.length) {
  console.error('usage: node icns.mjs OUT TYPE=FILE.png...');
  process.exit(2);
}
const header = (type, length) => {
  const h = Buffer.alloc(8);
  h.write(type, 0, 'latin1');
  h.writeUInt32BE(length, 4);
  return h;
};
const entries = pairs.map((pair) => {
  const [type, file] = pair.split('=');
  if (!/^[a-z0-9]{4}$/.test(type) || !file) throw new Error(`not TYPE=FILE: ${pair}`);
  const png = readFileSync(file);
  if (!png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) {
    throw new Error(`${file} is not a PNG`);
  }
  return Buffer.concat([header(type, png.length + 8), png]);
});
const body = Buffer.concat(entries);
writeFileSync(out, Buffer.concat([header('icns', body.length + 8), body]));
