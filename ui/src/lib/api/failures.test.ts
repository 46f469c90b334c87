import { afterEach, describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import { failureKey, failureSentence, isCodedFailure, logCaught, partialWriteText, pairContext, pedalFileNotice, rejectText, type Translate } from "./failures";
import type { WriteFailure } from "./types";

// Every code the command layer can send.
const VOCABULARY = [
  "app.locked",
  "open.notAPedalFolder", "open.io", "open.profileMismatch", "open.manifest", "open.newerSchema", "open.otherDevice", "open.manifestAudio",
  "rc0.truncated", "rc0.notAscii", "rc0.unexpectedLine", "rc0.trailingBytes",
  "edit.noSuchMemory", "edit.unknownField", "edit.invalidValue", "edit.nameTooLong", "edit.noScene", "edit.noSuchSong",
  "edit.invalidRange", "edit.missingRole", "edit.songIdsExhausted",
  "save.noScene", "save.io", "save.manifest", "save.audioGone", "save.noSpace", "save.audioMismatch",
  "import.noScene", "import.noSuchMemory", "import.profileWithoutTrack", "import.emptyAudio", "import.missingField", "import.io",
  "audio.io", "audio.notAWav", "audio.unsupportedFormat",
  "preview.noScene", "preview.noAudio",
  "export.noScene", "export.noAudio", "export.io",
  "link.noPort", "link.noReply", "link.busy", "link.notMounted", "link.eject", "link.midi", "link.unsupported",
  "write.app", "write.noScene", "write.differentPedal", "write.pedalUsedSince", "write.io", "write.missingFiles",
  "write.unreadableFile", "write.notAPedalVolume", "write.format", "write.marker", "write.symlinkInPath", "write.verification",
  "write.writtenUnverified", "write.writtenMismatch", "write.counterOverflow", "write.contentMismatch", "write.audioAmbiguous",
  "write.pedalNoSpace", "write.audioPartial", "write.audioBadName", "write.audioWithoutMemories",
];

const t = ((key: string, options?: Record<string, unknown>) => i18n.t(key, options)) as Translate;
const hasText = (key: string) => i18n.exists(key);
const DETAIL = "detalle del back end";

afterEach(() => vi.restoreAllMocks());

describe("failureKey", () => {
  it.each([
    ["app.locked", "error.internal"],
    ["edit.unknownField", "error.internal"],
    ["edit.missingRole", "error.internal"],
    ["import.profileWithoutTrack", "error.internal"],
    ["import.missingField", "error.internal"],
    ["edit.noSuchMemory", "error.internal"],
    ["edit.noSuchSong", "error.internal"],
    ["import.noSuchMemory", "error.internal"],
    ["rc0.truncated", "error.rc0"],
    ["write.noScene", "error.noScene"],
    ["preview.noScene", "error.noScene"],
    ["save.manifest", "error.save.io"],
    ["write.differentPedal", "pedal.error.differentPedal"],
    ["write.partial", "pedal.error.partial"],
    ["open.io", "error.open.io"],
    ["edit.songIdsExhausted", "error.edit.songIdsExhausted"],
    ["nodot", "error.nodot"],
  ])("%s → %s", (code, key) => {
    expect(failureKey(code)).toBe(key);
  });
});

describe("failure text", () => {
  it.each(["en", "es", "fr"])("gives every code of the vocabulary a translated sentence in %s", async (lang) => {
    await i18n.changeLanguage(lang);
    for (const code of VOCABULARY) {
      const text = failureSentence({ code, detail: DETAIL }, t, hasText);
      expect(text, code).not.toBe(DETAIL);
      expect(text.trim(), code).not.toBe("");
    }
  });

  it("logs a caught coded failure as one console line with the code and the detail, and nothing else", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    logCaught({ code: "open.io", detail: "no se pudo leer" });
    expect(log).toHaveBeenCalledTimes(1);
    expect(log).toHaveBeenCalledWith("[vandrelico] open.io: no se pudo leer");
    logCaught("Command Undo not found");
    logCaught(new Error("roto"));
    expect(log).toHaveBeenCalledTimes(1);
  });

  it("shows the shared texts the mapping reaches", () => {
    expect(failureSentence({ code: "write.noScene", detail: DETAIL }, t, hasText)).toBe(i18n.t("error.noScene"));
    expect(failureSentence({ code: "save.manifest", detail: DETAIL }, t, hasText)).toBe(i18n.t("error.save.io"));
    expect(failureSentence({ code: "app.locked", detail: DETAIL }, t, hasText)).toMatch(/^Something failed inside Vandrelico/);
  });

  it("names no system for a failing MIDI system outside macOS, and keeps the macOS text there", () => {
    const failure = { code: "link.midi", detail: "ALSA" };
    expect(failureSentence(failure, t, hasText, false)).toBe(i18n.t("error.link.midiSystem"));
    expect(failureSentence(failure, t, hasText, false)).not.toMatch(/macOS/);
    expect(failureSentence(failure, t, hasText, true)).toMatch(/^macOS did not allow/);
  });

  it("falls back to the detail for a code without a text, and for write.partial without partial details, without logging", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(failureSentence({ code: "open.brandNew", detail: "algo nuevo" }, t, hasText)).toBe("algo nuevo");
    expect(failureSentence({ code: "write.partial", detail: "a medias" }, t, hasText)).toBe("a medias");
    expect(log).not.toHaveBeenCalled();
  });

  it("shows plain refusals as they come and page errors by their message", () => {
    const refusal = "invalid args `index` for command `get_memory`: command get_memory missing required key index";
    expect(failureSentence(refusal, t, hasText)).toBe(refusal);
    expect(failureSentence("Command Undo not found", t, hasText)).toBe("Command Undo not found");
    expect(failureSentence(new Error("roto"), t, hasText)).toBe("roto");
  });

  it("recognises coded failures by their two keys only", () => {
    expect(isCodedFailure({ code: "a.b", detail: "c" })).toBe(true);
    expect(isCodedFailure({ code: "a.b", detail: "c", identity: null, partial: null })).toBe(true);
    expect(isCodedFailure({ code: "a.b" })).toBe(false);
    expect(isCodedFailure("a.b: c")).toBe(false);
    expect(isCodedFailure(null)).toBe(false);
  });
});

describe("pedal texts", () => {
  const writeFailure = (written: ("memory" | "system")[] | null): WriteFailure => ({
    code: written ? "write.partial" : "write.io",
    detail: DETAIL,
    identity: null,
    partial: written ? { failed: "system", written } : null,
  });

  it("words a partial write by the pairs written, without a console line", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(partialWriteText(writeFailure(["memory"]), t, hasText)).toBe(i18n.t("pedal.errorPartial_memory"));
    expect(partialWriteText(writeFailure(["system"]), t, hasText)).toBe(i18n.t("pedal.errorPartial_system"));
    expect(partialWriteText(writeFailure(["memory", "system"]), t, hasText)).toBe(i18n.t("pedal.errorPartial"));
    expect(partialWriteText(writeFailure([]), t, hasText)).toBe(i18n.t("pedal.errorPartial"));
    expect(log).not.toHaveBeenCalled();
    expect(partialWriteText(writeFailure(null), t, hasText)).toBe(i18n.t("pedal.error.io"));
    expect(log).toHaveBeenCalledWith(`[vandrelico] write.io: ${DETAIL}`);
  });

  it("chooses the pair context", () => {
    expect(pairContext(["memory"])).toBe("memory");
    expect(pairContext(["system", "system"])).toBe("system");
    expect(pairContext(["memory", "system"])).toBeUndefined();
    expect(pairContext([])).toBeUndefined();
  });

  it("words each rejected volume", () => {
    expect(rejectText({ kind: "notAFolder" }, t)).toBe("That is not the pedal. Connect it from the app.");
    expect(rejectText({ kind: "missingFiles", missing: ["MEMORY1.RC0"] }, t)).toBe(i18n.t("pedal.rejectMissingFiles"));
    expect(rejectText({ kind: "symlinkInStructure", path: "/x" }, t)).toBe(i18n.t("pedal.rejectSymlinkInStructure"));
  });

  it("picks the pedal-file notice", () => {
    expect(pedalFileNotice({ kind: "missingFiles", missing: ["MEMORY1.RC0", "SYSTEM2.RC0"] })).toEqual({
      motivo: "missing",
      detalle: "MEMORY1.RC0, SYSTEM2.RC0",
    });
    expect(pedalFileNotice({ kind: "unreadableFile", file: "MEMORY1.RC0", detail: "truncado" })).toEqual({
      motivo: "unreadable",
      detalle: "MEMORY1.RC0: truncado",
    });
    expect(pedalFileNotice({ code: "write.missingFiles", detail: "faltan" })).toEqual({ motivo: "missing", detalle: "faltan" });
    expect(pedalFileNotice({ code: "write.unreadableFile", detail: "ilegible" })).toEqual({ motivo: "unreadable", detalle: "ilegible" });
    expect(pedalFileNotice({ code: "write.io", detail: "x" })).toBeNull();
    expect(pedalFileNotice({ kind: "notAFolder" })).toBeNull();
  });
});
