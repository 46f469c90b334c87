// Pedal folders and packages for the tests, built by the programs of the build, and the page
// gestures the main-window tests share.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDir, sleep } from './harness.mjs';

// A full pedal (99 named memories, loops in the odd ones up to 59, memory 2 at 120.5 BPM,
// memory 5's file missing, memory 7's cut short, or the memories `missing` and `cut` given) at
// `folder`, or in a fresh scratch folder.
export function fullPedal(folder = path.join(mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-pedal-')), 'RC-5'), { missing, cut } = {}) {
  const args = missing === undefined ? [folder] : [folder, String(missing), String(cut)];
  return execFileSync(path.join(buildDir, 'e2e', 'pedal-fixture'), args).toString().trim();
}

// The demo: its pedal folder and its package with two songs (1–5 "Demo song", 10–12 "Jams").
export function demo() {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-demo-'));
  const pedal = execFileSync(path.join(buildDir, 'tools', 'demo-pedal', 'demo-pedal'), [scratch]).toString().trim();
  return { pedal, pkg: path.join(path.dirname(pedal), 'Demo.vandrelico') };
}

// A volumes folder holding the full pedal as its mounted volume "BOSS RC-5".
export function mountedPedal() {
  const volumes = mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-volumes-'));
  mkdirSync(volumes, { recursive: true });
  const pedal = fullPedal(path.join(volumes, 'BOSS RC-5'));
  return { volumes, pedal };
}

export const emptyVolumes = () => mkdtempSync(path.join(os.tmpdir(), 'vandrelico-e2e-volumes-'));

export async function waitForRows(page, count, timeout = 15000) {
  await page.waitForFunction((n) => document.querySelectorAll('tr[data-memoria]').length === n, { timeout }, count);
}

// Opens a scene through the toolbar's Open and the file dialog's answer.
export async function openFromToolbar(app, chosen, rows) {
  app.queueDialogAnswers([chosen]);
  await app.page.click('[data-abrir]');
  if (rows !== undefined) await waitForRows(app.page, rows);
}

export async function cells(page, index) {
  return page.$$eval(`tr[data-memoria="${index}"] td`, (tds) => tds.map((td) => td.textContent.trim()));
}

export async function text(page, selector) {
  return page.$eval(selector, (e) => e.textContent.trim());
}

// The panel names memory `index` and holds its settings (until they arrive it names it already).
export async function panelShows(page, index) {
  await page.waitForFunction((i) => {
    const panel = document.querySelector('aside[data-panel-detalle]');
    return panel?.querySelector('h2')?.textContent === `Memory ${i}` && !panel.hasAttribute('aria-busy');
  }, {}, index);
}

export async function openPanel(page, index) {
  await page.click(`tr[data-memoria="${index}"]`);
  await panelShows(page, index);
}

// Opens a group of the panel unless it is open already (the open groups last as long as the page).
export async function openGroup(page, section) {
  const selector = `aside[data-panel-detalle] button[data-seccion="${section}"]`;
  const open = await page.$eval(selector, (b) => b.getAttribute('aria-expanded') === 'true');
  if (!open) await page.click(selector);
  await page.waitForFunction((s) => document.querySelector(s)?.getAttribute('aria-expanded') === 'true', {}, selector);
}

// Replaces an input's text as a person does: select everything, type, then Enter or Tab.
export async function typeInto(page, selector, value, commit = 'Enter') {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.type(value);
  if (commit) await page.keyboard.press(commit);
}

export async function withModifier(page, key, action) {
  await page.keyboard.down(key);
  try {
    await action();
  } finally {
    await page.keyboard.up(key);
  }
}

export async function shortcut(page, key, { shift = false } = {}) {
  await page.keyboard.down('Control');
  if (shift) await page.keyboard.down('Shift');
  await page.keyboard.press(key);
  if (shift) await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
}

export async function settled(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await sleep(50);
}

// The settings dialog's language and theme, chosen as a person does; the dialog is closed after.
export async function chooseSettings(page, { language, theme }) {
  await page.click('[data-ajustes-abrir]');
  await page.waitForSelector('[role="dialog"]');
  if (language) {
    await page.click('[data-ajustes-idioma]');
    await page.waitForSelector('[data-desplegable-lista]');
    await page.click(`[data-desplegable-lista] [data-opcion="${language}"]`);
  }
  if (theme) await page.click(`[role="radio"][data-opcion="${theme}"]`);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
}
