import { describe, expect, it } from "vitest";
import { rangeText, rawToDisplay, readWholeNumber } from "./display";
import { dubMode, field, level, memoryNumber, tempo, toneLow } from "@/test/fixtures";

describe("rawToDisplay", () => {
  it.each([
    ["tenths", tempo, "1200", "120.0"],
    ["tenths with a remainder", tempo, "1205", "120.5"],
    ["below one beat", tempo, "5", "0.5"],
    ["plain number", level, "200", "200"],
    ["offset 1", memoryNumber, "0", "1"],
    ["negative offset", toneLow, "0", "-10"],
    ["leading blanks, sign, trailing text", level, "  +42abc", "42"],
    ["unreadable stays as it is", level, "abc", "abc"],
    ["empty stays empty", tempo, "", ""],
    ["negative tenths keep the sign", field("T", { unit: "tenths_bpm" }), "-15", "-1.5"],
  ])("%s", (_, campo, raw, shown) => {
    expect(rawToDisplay(campo, raw)).toBe(shown);
  });
});

describe("rangeText", () => {
  it.each([
    [level, "en", "0–200"],
    [memoryNumber, "es", "1–99"],
    [toneLow, "fr", "-10–10"],
    [tempo, "en", "40.0–300.0"],
    [tempo, "es", "40,0–300,0"],
    [tempo, "fr", "40,0–300,0"],
    [field("Only", { max: 9 }), "en", "–9"],
    [dubMode, "en", ""],
  ])("%#: %s in %s", (campo, locale, text) => {
    expect(rangeText(campo, locale)).toBe(text);
  });
});

describe("readWholeNumber", () => {
  it("stops at the first character that is no digit and refuses what has none", () => {
    expect(readWholeNumber("-3.7")).toBe(-3);
    expect(readWholeNumber("+")).toBeNull();
    expect(readWholeNumber("x1")).toBeNull();
  });
});
