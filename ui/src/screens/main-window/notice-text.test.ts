import { describe, expect, it } from "vitest";
import { i18n } from "@/i18n";
import type { Translate } from "@/lib/api/failures";
import { isMac, shortcutHint } from "@/lib/platform";
import { failureSentence, noticeText } from "./notice-text";

const t = i18n.t.bind(i18n) as unknown as Translate;
const has = (key: string) => i18n.exists(key);

describe("banner texts", () => {
  it("names no system for a failing MIDI system outside macOS, and keeps the macOS text there", () => {
    const failure = { code: "link.midi", detail: "ALSA" };
    expect(failureSentence(failure, t, has, false)).not.toMatch(/macOS/);
    expect(failureSentence(failure, t, has, true)).toMatch(/^macOS did not allow/);
  });

  it("falls back to the detail for a code without a text, and to the message of an error", () => {
    expect(failureSentence({ code: "open.somethingNew", detail: "algo nuevo" }, t, has)).toBe("algo nuevo");
    expect(failureSentence(new Error("boom"), t, has)).toBe("boom");
    expect(failureSentence("Command x not found", t, has)).toBe("Command x not found");
  });

  it("gives a connection's refusal in words, and the not-a-folder text without a reason", () => {
    expect(noticeText({ kind: "reject", reason: { kind: "noDataFolder" } }, t, has)).toBe(
      "That volume is not the connected pedal, so nothing will be written to it.",
    );
    expect(noticeText({ kind: "reject", reason: null }, t, has)).toBe("That is not the pedal. Connect it from the app.");
  });
});

describe("platform", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 QtWebEngine/6.4.2 Chrome/102", false],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 13_0) AppleWebKit/605.1.15", true],
  ])("%s is macOS: %s", (ua, mac) => {
    expect(isMac(ua)).toBe(mac);
  });

  it("writes shortcut hints with the system's modifier", () => {
    expect(shortcutHint("z", true)).toBe("⌘Z");
    expect(shortcutHint("z", false)).toBe("Ctrl+Z");
  });
});
