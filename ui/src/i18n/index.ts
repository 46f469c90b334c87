import i18next, { type i18n as I18n } from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./locales/en";
import es from "./locales/es";
import fr from "./locales/fr";

export type Language = "en" | "es" | "fr";
export type LanguageSetting = Language | "auto";

export const supportedLanguages: readonly Language[] = ["en", "es", "fr"];
export const LANGUAGE_KEY = "vandrelico-language";
export const tables = { en, es, fr } as const;

function isLanguage(value: unknown): value is Language {
  return value === "en" || value === "es" || value === "fr";
}

function preferredTags(): readonly string[] {
  if (typeof navigator === "undefined") return [];
  if (navigator.languages && navigator.languages.length > 0) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}

/** The first preferred language that the interface speaks (es-419 → es, fr-CA → fr), else English. */
export function detectLanguage(tags: readonly string[] = preferredTags()): Language {
  for (const tag of tags) {
    const base = tag.toLowerCase().split("-")[0];
    if (isLanguage(base)) return base;
  }
  return "en";
}

/** The stored setting; "auto" when nothing usable is stored or storage cannot be read. */
export function storedLanguage(): LanguageSetting {
  try {
    const value = localStorage.getItem(LANGUAGE_KEY);
    return isLanguage(value) ? value : "auto";
  } catch {
    return "auto";
  }
}

export function resolveLanguage(setting: LanguageSetting): Language {
  return setting === "auto" ? detectLanguage() : setting;
}

export const i18n: I18n = i18next.createInstance();

/** Sets the library up in the stored (or detected) language; called once before anything is drawn. */
export function initI18n(): Promise<unknown> {
  if (i18n.isInitialized) return Promise.resolve();
  return i18n.use(initReactI18next).init({
    resources: { en: { translation: en }, es: { translation: es }, fr: { translation: fr } },
    lng: resolveLanguage(storedLanguage()),
    fallbackLng: "en",
    supportedLngs: [...supportedLanguages],
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
    showSupportNotice: false,
  });
}

/** The current interface language (always one of the three). */
export function currentLanguage(): Language {
  const lang = i18n.resolvedLanguage ?? i18n.language;
  return isLanguage(lang) ? lang : "en";
}

/** Stores the setting ("auto" removes it) and switches the interface; resolves once switched. */
export async function setLanguage(setting: LanguageSetting): Promise<void> {
  try {
    if (setting === "auto") localStorage.removeItem(LANGUAGE_KEY);
    else localStorage.setItem(LANGUAGE_KEY, setting);
  } catch {
    // The switch still holds for this run.
  }
  await i18n.changeLanguage(resolveLanguage(setting));
}
