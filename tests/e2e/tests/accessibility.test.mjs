// An accessibility pass with axe-core inside the real page (welcome screen, settings dialog, main
// window with the detail panel open, in both themes), and the screenshots of the list with the
// panel open in both themes and two languages.
import test from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from '../lib/harness.mjs';
import { axeCheck, describeViolations } from '../lib/axe.mjs';
import { chooseSettings, emptyVolumes, fullPedal, openFromToolbar, openGroup, openPanel, settled } from '../lib/scenes.mjs';

async function expectNoSeriousViolation(page, where) {
  await settled(page);
  const violations = await axeCheck(page);
  assert.equal(violations.length, 0, `${where}:\n${describeViolations(violations)}`);
}

test('no serious or critical axe violation on the welcome screen, the settings and the main window, both themes', async (t) => {
  const pedal = fullPedal();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    for (const theme of ['dark', 'light']) {
      await chooseSettings(page, { theme });
      await expectNoSeriousViolation(page, `welcome, ${theme}`);
      await page.click('[data-ajustes-abrir]');
      await page.waitForSelector('[role="dialog"]');
      await expectNoSeriousViolation(page, `settings, ${theme}`);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    }
    await openFromToolbar(app, pedal, 99);
    await openPanel(page, 3);
    await openGroup(page, 'MASTER');
    for (const theme of ['dark', 'light']) {
      await chooseSettings(page, { theme });
      await expectNoSeriousViolation(page, `main window with the panel, ${theme}`);
    }
  });
});

test('screenshots of the list with the panel open, light and dark, English and Spanish', async (t) => {
  const pedal = fullPedal();
  await withApp(t, { volumes: emptyVolumes() }, async (app) => {
    const { page } = app;
    await app.waitUntilVisible();
    await openFromToolbar(app, pedal, 99);
    await openPanel(page, 1);
    await openGroup(page, 'TRACK1');
    for (const theme of ['light', 'dark']) {
      for (const language of ['en', 'es']) {
        await chooseSettings(page, { theme, language });
        await settled(page);
        t.diagnostic(await app.screenshot(`main-window-panel-${theme}-${language}`));
      }
    }
  });
});
