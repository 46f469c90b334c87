// Pedal folders, WAV files and what reached the disk, for the journeys that save and write: the
// pedal is built by the project's demo-pedal tool inside a volumes folder of the test's own, and
// read back with the command layer's line driver (the project's own RC0 reader).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDir } from './harness.mjs';
import { pcmWavHeader } from './scene-tools.mjs';

export const tools = {
  demoPedal: path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'),
  commandDriver: path.join(buildDir, 'tools', 'command-driver', 'command-driver'),
};

export const VOLUME_LABEL = 'BOSS RC-5';

export function scratch(tag) {
  return mkdtempSync(path.join(os.tmpdir(), `vandrelico-e2e-${tag}-`));
}

/**
 * A volumes folder holding the demo pedal as a mounted "BOSS RC-5" volume, and the demo package
 * beside it. `interrupted` leaves a write of that outcome on the pedal.
 */
export function mountedDemoPedal({ interrupted, previewSeconds, loops, allLoops } = {}) {
  const work = scratch('pedal');
  const args = [work];
  if (previewSeconds) args.push('--preview-seconds', String(previewSeconds));
  if (loops !== undefined) args.push('--loops', String(loops));
  if (allLoops) args.push('--all-loops');
  if (interrupted) args.push('--interrupted', interrupted);
  const built = execFileSync(tools.demoPedal, args).toString().trim();
  const volumes = path.join(work, 'Volumes');
  mkdirSync(volumes);
  const volume = path.join(volumes, VOLUME_LABEL);
  renameSync(built, volume);
  return { work, volumes, volume, demoPackage: path.join(work, 'Demo.vandrelico') };
}

/** Calls through the line driver, without a window; each answer by call. */
export function driver(calls, volumes) {
  const input = calls.map((c, i) => JSON.stringify({ id: i + 1, cmd: c.name, args: c.args ?? {} })).join('\n');
  const out = execFileSync(tools.commandDriver, volumes ? [volumes] : [], { input, stdio: ['pipe', 'pipe', 'ignore'], maxBuffer: 1 << 28 });
  const byId = new Map();
  const events = [];
  for (const l of out.toString().trim().split('\n').filter(Boolean).map((x) => JSON.parse(x))) {
    if (l.id != null) byId.set(l.id, l);
    else if (l.event) events.push(l);
  }
  return { answers: calls.map((_, i) => byId.get(i + 1)), events };
}

/** A running line driver: `call` sends one command and resolves with its answer line. */
export function driverSession() {
  const child = spawn(tools.commandDriver, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  const waiting = new Map();
  let buffer = '';
  let id = 0;
  child.stdout.on('data', (d) => {
    buffer += d.toString();
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = JSON.parse(buffer.slice(0, nl));
      buffer = buffer.slice(nl + 1);
      if (line.id != null) waiting.get(line.id)?.(line);
    }
  });
  const call = (cmd, args = {}) => new Promise((resolve) => {
    const n = ++id;
    waiting.set(n, resolve);
    child.stdin.write(`${JSON.stringify({ id: n, cmd, args })}\n`);
  });
  return { call, end: () => child.stdin.end() };
}

/**
 * The memories of a pedal folder or package as the project's reader sees them, with the songs.
 * The open is asynchronous in the command layer: the reads are sent once it has answered.
 */
export async function readScene(folder) {
  const session = driverSession();
  try {
    const opened = await session.call('open_scene', { path: folder });
    if (!('reply' in opened)) throw new Error(`${folder} does not open: ${JSON.stringify(opened)}`);
    const rows = await session.call('list_memories');
    const songs = await session.call('list_songs');
    return { scene: opened.reply, rows: rows.reply, songs: songs.reply };
  } finally {
    session.end();
  }
}

/** Every regular file under a folder: relative path to SHA-256 and size. */
export function snapshot(root) {
  const files = new Map();
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile()) {
        const bytes = readFileSync(p);
        files.set(path.relative(root, p), { sha: createHash('sha256').update(bytes).digest('hex'), size: bytes.length });
      }
    }
  };
  walk(root);
  return files;
}

/** What changed between two snapshots, each list sorted. */
export function changes(before, after) {
  const added = [...after.keys()].filter((k) => !before.has(k)).sort();
  const removed = [...before.keys()].filter((k) => !after.has(k)).sort();
  const changed = [...after.keys()].filter((k) => before.has(k) && before.get(k).sha !== after.get(k).sha).sort();
  return { added, removed, changed };
}

/** A 16-bit PCM WAV of a sine: `seconds` long at `rate` Hz with `channels` channels. */
export function sineWav(file, { seconds = 1, rate = 44100, channels = 2, hz = 220 } = {}) {
  const frames = Math.round(seconds * rate);
  const data = Buffer.alloc(frames * channels * 2);
  for (let i = 0; i < frames; i++) {
    const v = Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 12000);
    for (let c = 0; c < channels; c++) data.writeInt16LE(v, (i * channels + c) * 2);
  }
  writeFileSync(file, Buffer.concat([pcmWavHeader(data.length, { rate, bits: 16, channels }), data]));
  return file;
}

/** The samples of a 16-bit PCM WAV (its "data" chunk), found by walking the chunks. */
export function wavData(file) {
  const b = readFileSync(file);
  let at = 12;
  while (at + 8 <= b.length) {
    const id = b.toString('ascii', at, at + 4);
    const size = b.readUInt32LE(at + 4);
    if (id === 'data') return b.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

export function isFile(p) {
  try { return statSync(p).isFile(); } catch { return false; }
}

/** Another scene than the pedal's: its demo package with memory 1 renamed, saved as Other.vandrelico. */
export async function otherPackage(pedal) {
  const target = path.join(scratch('other'), 'Other.vandrelico');
  const session = driverSession();
  try {
    for (const [cmd, args] of [
      ['open_scene', { path: pedal.demoPackage }],
      ['edit_memory_field', { index: 1, section: 'NAME', field: 'NAME', value: 'OTHER' }],
      ['save_scene', { path: target }],
    ]) {
      const answer = await session.call(cmd, args);
      assert.ok('reply' in answer, `${cmd}: ${JSON.stringify(answer)}`);
    }
  } finally {
    session.end();
  }
  return target;
}
