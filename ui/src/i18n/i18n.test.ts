import { describe, expect, it, vi } from "vitest";
import { detectLanguage, i18n, LANGUAGE_KEY, resolveLanguage, setLanguage, storedLanguage, tables } from ".";
import { SUPPORT_EMAIL } from "./support";

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string") out.set(path, value);
    else flatten(value, path).forEach((v, k) => out.set(k, v));
  }
  return out;
}

const flat = {
  en: flatten(tables.en as unknown as Tree),
  es: flatten(tables.es as unknown as Tree),
  fr: flatten(tables.fr as unknown as Tree),
};
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe("translation tables", () => {
  it("hold the same keys in all three languages", () => {
    const keys = [...flat.en.keys()].sort();
    expect([...flat.es.keys()].sort()).toEqual(keys);
    expect([...flat.fr.keys()].sort()).toEqual(keys);
    // 22 groups, 285 keys, plus the failure texts for song ids running out, for a computer
    // without a MIDI system and for an export that would replace a file, and the texts of a held
    // quit, a pedal not let go, the busy marks, a save stopped by another open, the loops set
    // aside that a write notice names, and the refusals of an edit while the scene is held and of
    // an import or a write that waited too long (a pedal disconnected, or let go by an open), and the
    // set-aside loops a write could not remove or kept, and the failure of an import that waited.
    expect(keys).toHaveLength(304);
    expect(new Set(keys.map((k) => k.split(".")[0])).size).toBe(22);
  });

  it("have no empty text and the same placeholders per key", () => {
    for (const [key, english] of flat.en) {
      for (const lang of ["en", "es", "fr"] as const) {
        const text = flat[lang].get(key) ?? "";
        expect(text.trim(), `${lang} ${key}`).not.toBe("");
        expect(placeholders(text), `${lang} ${key}`).toEqual(placeholders(english));
      }
    }
  });

  it("write the French apostrophe one way, as ’", () => {
    const straight = [...flat.fr].filter(([, text]) => text.includes("'")).map(([key]) => key);
    expect(straight).toEqual([]);
  });

  it("put the support address in both texts that need it, in every language", () => {
    for (const lang of ["en", "es", "fr"] as const) {
      expect(flat[lang].get("error.internal")).toContain(SUPPORT_EMAIL);
      expect(flat[lang].get("pedal.fileNoticeAlert")).toContain(SUPPORT_EMAIL);
    }
  });

  it("keep the shared texts quoted for all three languages", () => {
    expect(flat.es.get("settings.language.auto")).toBe("Automático del sistema");
    expect(flat.fr.get("settings.about.appVersion")).toBe("Version de l’application");
    expect(flat.fr.get("toolbar.saveHint")).toBe(
      "Enregistre la scène sur votre ordinateur comme paquet .vandrelico. La pédale n’est pas touchée.",
    );
    expect(flat.es.get("error.internal")).toBe(
      `Algo falló dentro de Vandrelico y no se cambió nada. Reinicia la aplicación y, si se repite, escribe a ${SUPPORT_EMAIL}.`,
    );
  });
});

describe("plurals and contexts", () => {
  it.each([
    ["en", 0, "0 empty"],
    ["es", 0, "0 vacías"],
    ["fr", 0, "0 vide"],
    ["fr", 1, "1 vide"],
    ["fr", 2, "2 vides"],
    ["es", 1, "1 vacía"],
  ])("status.empty in %s for %i is %j", async (lang, count, text) => {
    await i18n.changeLanguage(lang);
    expect(i18n.t("status.empty", { count })).toBe(text);
  });

  it.each([
    [1, "1 needs review"],
    [2, "2 need review"],
  ])("status.needsReview for %i", (count, text) => {
    expect(i18n.t("status.needsReview", { count })).toBe(text);
  });

  it("picks the context text, the base text without one, and context with plural", () => {
    expect(i18n.t("pedal.interruptedPartial")).toBe("The write only partly completed. Write to the pedal again to finish.");
    expect(i18n.t("pedal.interruptedPartial", { context: "memory" })).toMatch(/^The memories were written, but the system/);
    expect(i18n.t("pedal.writeSummaryAudio", { context: "memory", count: 1, size: "2 MB" })).toBe(
      "The memories will be replaced and 1 audio file (2 MB) will be copied.",
    );
    expect(i18n.t("pedal.writeSummaryAudio", { context: "both", count: 3, size: "2 MB" })).toBe(
      "The memories and system settings will be replaced, and 3 audio files (2 MB) will be copied.",
    );
  });

  it("inserts values as they are: the drawing escapes them", () => {
    expect(i18n.t("toolbar.savedTo", { path: "/a/<b> & c" })).toBe("Saved to /a/<b> & c");
  });
});

describe("language detection and storage", () => {
  it.each([
    [["de-DE", "fr-FR"], "fr"],
    [["es-419"], "es"],
    [["fr-CA", "en"], "fr"],
    [["pt-BR", "de"], "en"],
    [["EN-gb"], "en"],
    [[], "en"],
  ])("%j gives %s", (tags, lang) => {
    expect(detectLanguage(tags)).toBe(lang);
  });

  it("reads the stored setting, counting anything else as auto", () => {
    expect(storedLanguage()).toBe("auto");
    localStorage.setItem(LANGUAGE_KEY, "fr");
    expect(storedLanguage()).toBe("fr");
    localStorage.setItem(LANGUAGE_KEY, "de");
    expect(storedLanguage()).toBe("auto");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("de");
  });

  it("stores a choice, and removes the key for auto while applying the detected language", async () => {
    const languages = vi.spyOn(navigator, "languages", "get").mockReturnValue(["es-ES"]);
    await setLanguage("fr");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("fr");
    expect(i18n.language).toBe("fr");
    await setLanguage("auto");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBeNull();
    expect(i18n.language).toBe("es");
    expect(resolveLanguage("auto")).toBe("es");
    languages.mockRestore();
  });

  it("still switches when storage cannot be written", async () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    const getItem = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    await setLanguage("es");
    expect(i18n.language).toBe("es");
    expect(storedLanguage()).toBe("auto");
    setItem.mockRestore();
    getItem.mockRestore();
  });
});
