import { describe, expect, it } from "vitest";
import { i18n } from "@/i18n";
import type { Translate } from "@/lib/api/failures";
import { isMac, shortcutHint } from "@/lib/platform";
import { noticeText } from "./notice-text";

const t = i18n.t.bind(i18n) as unknown as Translate;
const has = (key: string) => i18n.exists(key);

describe("banner texts", () => {
  it("draws a failure notice with the failure's sentence", () => {
    expect(noticeText({ kind: "failure", failure: { code: "open.somethingNew", detail: "algo nuevo" } }, t, has)).toBe("algo nuevo");
    expect(noticeText({ kind: "failure", failure: new Error("boom") }, t, has)).toBe("boom");
  });

  it("names the file and the memory of an import that waited, around the failure's sentence", () => {
    const notice = {
      kind: "failure" as const,
      failure: { code: "audio.io", detail: "gone" },
      within: { key: "audio.importFailed", values: { file: "a33.wav", memory: 6 } },
    };
    expect(noticeText(notice, t, has)).toBe("Memory 6: a33.wav was not imported. That audio file could not be read.");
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
