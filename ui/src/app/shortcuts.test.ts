import { describe, expect, it } from "vitest";
import { shortcutOf, type KeyPress } from "./shortcuts";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("shortcutOf", () => {
  it.each([
    ["Command+Z", "undo", press("z", { metaKey: true })],
    ["Control+Z", "undo", press("z", { ctrlKey: true })],
    ["Control+Shift+Z (key comes as Z)", "redo", press("Z", { ctrlKey: true, shiftKey: true })],
    ["Command+Shift+Z", "redo", press("z", { metaKey: true, shiftKey: true })],
    ["Control+Y", "redo", press("y", { ctrlKey: true })],
    ["Command+Y with Caps Lock", "redo", press("Y", { metaKey: true })],
    ["Command+S", "save", press("s", { metaKey: true })],
    ["Control+Alt+S", "save", press("s", { ctrlKey: true, altKey: true })],
    ["Control+,", "settings", press(",", { ctrlKey: true })],
    ["Command+,", "settings", press(",", { metaKey: true })],
    ["Command+Shift+,", null, press(",", { metaKey: true, shiftKey: true })],
    ["Control+Alt+,", null, press(",", { ctrlKey: true, altKey: true })],
    ["Z alone", null, press("z")],
    ["Shift+S", null, press("S", { shiftKey: true })],
    ["Alt+Z", null, press("z", { altKey: true })],
    ["Control+A", null, press("a", { ctrlKey: true })],
    ["Control held alone", null, press("Control", { ctrlKey: true })],
  ])("%s → %s", (_name, shortcut, e) => {
    expect(shortcutOf(e)).toBe(shortcut);
  });
});
