// Locale-aware text for tempos, durations, counts and sizes. Values go back to the back end with "."
// as the decimal point (parseLocaleDecimal); what the user sees uses the language's separator.

export function decimalSeparator(locale: string): string {
  const part = new Intl.NumberFormat(locale).formatToParts(1.1).find((p) => p.type === "decimal");
  return part ? part.value : ".";
}

export function toLocaleDecimal(text: string, locale: string): string {
  return text.replace(".", decimalSeparator(locale));
}

export function fromLocaleDecimal(text: string, locale: string): string {
  const trimmed = text.trim();
  const separator = decimalSeparator(locale);
  return separator === "." ? trimmed : trimmed.replace(separator, ".");
}

/**
 * A typed number read for the back end: either separator is the decimal point, so "120,5" and
 * "120.5" both give 120.5 in every language (the locale's own separator is taken first).
 */
export function parseLocaleDecimal(text: string, locale: string): string {
  return fromLocaleDecimal(text, locale).replace(",", ".");
}

/** Tenths as whole part, separator and the tenths digit; the sign stays in front (-5 gives -0.5). */
export function tenthsText(tenths: number, separator: string): string {
  const a = Math.abs(tenths);
  return `${tenths < 0 ? "-" : ""}${Math.trunc(a / 10)}${separator}${a % 10}`;
}

export function formatTempo(tenths: number | null, locale: string): string {
  return tenths === null ? "—" : tenthsText(tenths, decimalSeparator(locale));
}

export function formatDuration(seconds: number | null, locale: string, fallback: string): string {
  if (seconds === null) return fallback;
  const t = Math.floor(seconds * 10 + 0.5);
  const minutes = Math.floor(t / 600);
  const secs = Math.floor((t % 600) / 10);
  const tenth = t % 10;
  return `${minutes}:${String(secs).padStart(2, "0")}${decimalSeparator(locale)}${tenth}`;
}

export function formatCount(n: number | null): string {
  return n === null ? "—" : String(n);
}

function unitFormat(locale: string, unit: string, digits: number): Intl.NumberFormat {
  return new Intl.NumberFormat(locale, { style: "unit", unit, unitDisplay: "short", maximumFractionDigits: digits });
}

/** 1024-based sizes with the short decimal unit names (kB, MB, GB). */
export function formatSize(bytes: number, locale: string): string {
  const k = bytes / 1024;
  if (k < 1024) return unitFormat(locale, "kilobyte", 0).format(Math.round(k));
  if (k >= 1024 * 1024) return unitFormat(locale, "gigabyte", 2).format(k / 1024 / 1024);
  return unitFormat(locale, "megabyte", 1).format(k / 1024);
}
