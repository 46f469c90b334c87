// Driving the main window as a person does: buttons by their visible text, fields by their
// markers, dialogs by their names.
import assert from 'node:assert/strict';
import { sleep } from './harness.mjs';

/** Waits for the dialog of that name and answers its element. */
export async function dialog(app, name, timeout = 15000) {
  return app.page.waitForSelector(`[data-dialogo="${name}"]`, { visible: true, timeout });
}

export async function noDialog(app, name, timeout = 15000) {
  await app.page.waitForSelector(`[data-dialogo="${name}"]`, { hidden: true, timeout });
}

/** Clicks the enabled button whose text is exactly `text` inside `scope` (a selector). */
export async function clickButton(app, scope, text, timeout = 15000) {
  const handle = await app.page.waitForFunction((s, t) => {
    const root = document.querySelector(s);
    if (!root) return null;
    return Array.from(root.querySelectorAll('button')).find((b) => b.textContent.trim() === t && !b.disabled) ?? null;
  }, { timeout }, scope, text);
  await handle.asElement().click();
}

/** Whether the button of that text inside `scope` is there and disabled. */
export async function buttonDisabled(app, scope, text) {
  return app.page.evaluate((s, t) => {
    const b = Array.from(document.querySelector(s)?.querySelectorAll('button') ?? []).find((x) => x.textContent.trim() === t);
    return b ? b.disabled : null;
  }, scope, text);
}

export async function click(app, selector, timeout = 15000) {
  const el = await app.page.waitForSelector(selector, { visible: true, timeout });
  await el.click();
}

/** Replaces a field's text and sends it with Enter, as a person does. */
export async function typeInto(app, selector, text) {
  const el = await app.page.waitForSelector(selector, { visible: true, timeout: 15000 });
  await el.click({ clickCount: 3 });
  await app.page.keyboard.down('Control');
  await app.page.keyboard.press('KeyA');
  await app.page.keyboard.up('Control');
  await app.page.keyboard.press('Backspace');
  await el.type(text);
  await app.page.keyboard.press('Enter');
}

export async function textOf(app, selector, timeout = 15000) {
  const el = await app.page.waitForSelector(selector, { visible: true, timeout });
  return (await el.evaluate((e) => e.textContent)).trim();
}

/** Waits until the element's text is `want` (or matches it). */
export async function waitForText(app, selector, want, timeout = 20000) {
  try {
    await app.page.waitForFunction((s, w, re) => {
      const t = document.querySelector(s)?.textContent?.trim();
      return t !== undefined && (re ? new RegExp(w).test(t) : t === w);
    }, { timeout, polling: 50 }, selector, want instanceof RegExp ? want.source : want, want instanceof RegExp);
  } catch (e) {
    const seen = await app.page.evaluate((s) => document.querySelector(s)?.textContent?.trim() ?? null, selector);
    assert.fail(`${selector}: wanted ${want}, saw ${JSON.stringify(seen)} (${e.message})`);
  }
}

/** Connects the pedal from the welcome screen or the header and waits for its memories. */
export async function connectPedal(app) {
  await click(app, '[data-conectar-pedal]');
  await app.page.waitForSelector('tr[data-memoria]', { timeout: 20000 });
}

/** Opens a memory's detail panel by clicking its row. */
export async function openMemory(app, n) {
  await click(app, `tr[data-memoria="${n}"]`);
  await app.page.waitForFunction((m) => {
    const panel = document.querySelector('[data-panel-detalle]');
    return panel?.getAttribute('aria-label')?.endsWith(` ${m}`) && !panel.hasAttribute('aria-busy');
  }, { timeout: 10000 }, n);
}

/** The rows as the list shows them: number to name text. */
export async function shownName(app, n) {
  return app.page.evaluate((m) => document.querySelector(`tr[data-memoria="${m}"]`)?.textContent ?? '', n);
}

/** Waits until the back end has settled every command the page sent (a cheap round trip). */
export async function roundTrip(app) {
  await app.invoke('edit_state', {});
  await sleep(50);
}

/**
 * Watches the page's modal dialogs from now on, at every change of the page and every frame:
 * `most()` answers the largest number seen up at once and their names when that was more than one.
 */
export async function watchModals(app) {
  await app.page.evaluate(() => {
    const seen = { most: 0, together: [] };
    const look = () => {
      const up = [...document.querySelectorAll('[role="dialog"][aria-modal="true"]')];
      if (up.length > seen.most) seen.most = up.length;
      if (up.length > 1) seen.together.push(up.map((d) => d.getAttribute('data-dialogo') ?? d.getAttribute('aria-label')).join(' + '));
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true });
    const frame = () => { look(); requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
    window.__modals = seen;
  });
  return {
    most: () => app.page.evaluate(() => window.__modals),
  };
}
