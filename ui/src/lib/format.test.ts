import { describe, expect, it } from "vitest";
import {
  decimalSeparator,
  formatCount,
  formatDuration,
  formatSize,
  formatTempo,
  fromLocaleDecimal,
  parseLocaleDecimal,
  toLocaleDecimal,
} from "./format";

const KiB = 1024;
const MiB = 1024 * KiB;
const GiB = 1024 * MiB;
// Intl may put a no-break space between number and unit; compare on plain spaces.
const plain = (s: string) => s.replace(/[\u00a0\u202f]/g, " ");

describe("decimal separator", () => {
  it.each([
    ["en", "."],
    ["es", ","],
    ["fr", ","],
  ])("%s uses %s", (locale, sep) => {
    expect(decimalSeparator(locale)).toBe(sep);
    expect(toLocaleDecimal("120.5", locale)).toBe(`120${sep}5`);
  });

  it.each([
    ["es", " 120,5 ", "120.5"],
    ["es", "120.5", "120.5"],
    ["fr", "1,5,5", "1.5,5"],
    ["en", "120,5", "120,5"],
    ["en", " 7 ", "7"],
  ])("fromLocaleDecimal(%s, %j) sends %j", (locale, text, sent) => {
    expect(fromLocaleDecimal(text, locale)).toBe(sent);
  });

  // What the number editors send: either separator is the decimal point in every language.
  it.each([
    ["en", "120.5", "120.5"],
    ["en", " 120,5 ", "120.5"],
    ["es", "120,5", "120.5"],
    ["es", "120.5", "120.5"],
    ["fr", "1,5,5", "1.5.5"],
    ["en", "1,5,5", "1.5,5"],
    ["es", "-10", "-10"],
  ])("parseLocaleDecimal(%s, %j) sends %j", (locale, text, sent) => {
    expect(parseLocaleDecimal(text, locale)).toBe(sent);
  });
});

describe("formatTempo", () => {
  it.each([
    [1200, "en", "120.0"],
    [1200, "es", "120,0"],
    [1205, "en", "120.5"],
    [1205, "es", "120,5"],
    [1205, "fr", "120,5"],
    [-15, "en", "-1.5"],
    [-5, "es", "-0,5"],
    [null, "en", "—"],
    [null, "fr", "—"],
  ])("%j in %s is %s", (tenths, locale, text) => {
    expect(formatTempo(tenths, locale)).toBe(text);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "en", "0:00.0"],
    [59.96, "en", "1:00.0"],
    [75.36, "en", "1:15.4"],
    [75.36, "es", "1:15,4"],
    [75.36, "fr", "1:15,4"],
    [3665, "en", "61:05.0"],
    [0.05, "en", "0:00.1"],
  ])("%j s in %s is %s", (seconds, locale, text) => {
    expect(formatDuration(seconds, locale, "—")).toBe(text);
  });

  it("gives the fallback for null", () => {
    expect(formatDuration(null, "es", "sin duración")).toBe("sin duración");
  });
});

describe("formatCount", () => {
  it("writes digits, and a dash for null", () => {
    expect(formatCount(8)).toBe("8");
    expect(formatCount(0)).toBe("0");
    expect(formatCount(null)).toBe("—");
  });
});

describe("formatSize", () => {
  it.each([
    [512, "en", "1 kB"],
    [0, "en", "0 kB"],
    [1023.4 * KiB, "en", "1,023 kB"],
    [1023.5 * KiB, "en", "1,024 kB"],
    [MiB, "en", "1 MB"],
    [1.25 * MiB, "en", "1.3 MB"],
    [1.5 * GiB, "en", "1.5 GB"],
    [1.234 * GiB, "en", "1.23 GB"],
  ])("%j bytes in %s is %s", (bytes, locale, text) => {
    expect(plain(formatSize(bytes, locale))).toBe(text);
  });

  it.each(["es", "fr"])("uses the comma in %s", (locale) => {
    expect(plain(formatSize(1.5 * GiB, locale))).toMatch(/^1,5 \S+$/);
    expect(plain(formatSize(1.25 * MiB, locale))).toMatch(/^1,3 \S+$/);
  });
});
