// Scenes and audio files that the end-to-end tests make for themselves, and ways to read what the
// window and the back end hold.
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from './harness.mjs';

const run = promisify(execFile);

export const tempDir = (tag) => mkdtempSync(path.join(os.tmpdir(), `vandrelico-e2e-${tag}-`));

// The demo pedal of tools/demo-pedal: named memories 1-5, 10-12, 20, 42, 99; loops in 1, 2, 3, 5,
// 10, 11, 12, 42 and 99 (240 BPM, one 4/4 measure per second); the same scene saved as a package
// with the songs "Demo song" (1-5) and "Jams" (10-12).
export async function demoScene(previewSeconds = 4) {
  const folder = tempDir('demo');
  await run(path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'), [folder, '--preview-seconds', String(previewSeconds)]);
  return { folder, pedal: path.join(folder, 'RC-5'), package: path.join(folder, 'Demo.vandrelico') };
}

// The 44-byte header of a plain PCM WAV holding `dataLength` bytes of samples.
export function pcmWavHeader(dataLength, { rate, bits, channels }) {
  const bytesPer = bits / 8;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + dataLength, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * bytesPer, 28);
  header.writeUInt16LE(channels * bytesPer, 32);
  header.writeUInt16LE(bits, 34);
  header.write('data', 36);
  header.writeUInt32LE(dataLength, 40);
  return header;
}

// A PCM WAV with a sine tone (a different pitch per channel), `bits` 16 or 24.
export function wavBytes({ seconds, rate = 48000, bits = 24, channels = 2, hz = 220 }) {
  const frames = Math.round(seconds * rate);
  const bytesPer = bits / 8;
  const data = Buffer.alloc(frames * channels * bytesPer);
  const peak = 2 ** (bits - 1) - 1;
  let at = 0;
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < channels; c++) {
      const v = Math.round(0.5 * peak * Math.sin((2 * Math.PI * hz * (c + 1) * f) / rate) * (1 - (f % rate) / rate));
      data.writeIntLE(v, at, bytesPer);
      at += bytesPer;
    }
  }
  return Buffer.concat([pcmWavHeader(data.length, { rate, bits, channels }), data]);
}

export function writeWav(folder, name, options) {
  const file = path.join(folder, name);
  writeFileSync(file, wavBytes(options));
  return file;
}

// Opens a scene through the toolbar's Open, answering its file dialog, and waits for the list.
export async function openScene(app, scenePath) {
  await app.page.waitForSelector('[data-abrir]', { timeout: 15000 });
  app.queueDialogAnswers([scenePath]);
  await app.page.click('[data-abrir]');
  await app.page.waitForSelector('tr[data-memoria="1"]', { timeout: 15000 });
}

// One command through the page's bridge, its JSON reply decoded (throws on a refusal).
export async function command(app, name, args = {}) {
  const { kind, payload } = await app.invoke(name, args);
  if (kind !== 'ok') throw new Error(`${name} refused: ${payload}`);
  return payload === '' ? null : JSON.parse(payload);
}

export async function row(app, index) {
  return (await command(app, 'list_memories')).find((r) => r.index === index);
}

// The preview's WAV bytes of a memory, as the player gets them.
export async function previewBytes(app, index) {
  const { kind, payload } = await app.invoke('get_audio_preview', { index });
  if (kind !== 'raw') throw new Error(`get_audio_preview ${index}: ${kind} ${payload}`);
  const { url } = JSON.parse(payload);
  const base64 = await app.page.evaluate(
    (url) =>
      new Promise((resolve, reject) => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.responseType = 'arraybuffer';
        xhr.onload = () => {
          const bytes = new Uint8Array(xhr.response);
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          window.__e2e.bridge.releaseRaw(url);
          resolve(btoa(text));
        };
        xhr.onerror = () => reject(new Error('raw reply unreadable'));
        xhr.send();
      }),
    url,
  );
  return Buffer.from(base64, 'base64');
}

// The text a row of the list shows in its cells.
export const rowCells = (app, index) =>
  app.page.$eval(`tr[data-memoria="${index}"]`, (tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.trim()));

// Clicks a memory's row and waits until its detail panel shows it.
export async function showMemory(app, index) {
  await app.page.click(`tr[data-memoria="${index}"]`);
  await app.page.waitForFunction(
    (n) => {
      const panel = document.querySelector('[data-panel-detalle]');
      return panel?.getAttribute('aria-label')?.endsWith(` ${n}`) && !panel.hasAttribute('aria-busy');
    },
    { timeout: 5000 },
    index,
  );
}

export const dialog = (app, name) => app.page.waitForSelector(`[data-dialogo="${name}"]`, { timeout: 5000 });
export const noDialog = (app, name) => app.page.waitForSelector(`[data-dialogo="${name}"]`, { hidden: true, timeout: 5000 });
