import { describe, expect, it } from "vitest";
import { field, profileWith, section } from "@/test/fixtures";
import { batchFields, batchInitialValue, fieldLabel, isContiguous, patternName } from "./batch-rules";

describe("patternName", () => {
  it.each([
    // prefix, k, max, name
    ["Take", 1, 12, "Take 1"],
    ["Take", 10, 12, "Take 10"],
    ["Verse", 10, 12, "Verse 10"],
    // Twelve letters: the prefix gives way to the number, never the other way round.
    ["ABCDEFGHIJKL", 1, 12, "ABCDEFGHIJ 1"],
    ["ABCDEFGHIJKL", 10, 12, "ABCDEFGHI 10"],
    ["ABCDEFGHIJKLM", 14, 12, "ABCDEFGHI 14"],
    // Blanks left at the cut are dropped, blanks inside are kept.
    ["Intro     xyz", 1, 12, "Intro 1"],
    ["A B", 3, 12, "A B 3"],
    // Nothing left of the prefix: the number alone, cut to the maximum.
    ["", 7, 12, "7"],
    ["   ", 2, 12, "2"],
    ["Take", 123, 3, "123"],
    ["Take", 1234, 3, "123"],
    ["Take", 5, 2, "5"],
  ])("%j, memory %i of max %i → %j", (prefix, k, max, name) => {
    expect(patternName(prefix, k, max)).toBe(name);
  });

  it("never exceeds the maximum", () => {
    for (let k = 1; k <= 99; k++) expect(patternName("X".repeat(20), k, 12).length).toBeLessThanOrEqual(12);
  });
});

describe("batchFields", () => {
  it("offers memory settings only, never the name or raw bytes, in profile order", () => {
    const profile = profileWith([
      section("NAME", [field("C01", { kind: "char", role: "name_char" }), field("LEVEL")]),
      section("TRACK", [field("LEVEL"), field("RAW1", { kind: "raw" }), field("REVERSE", { kind: "enum", values: ["OFF", "ON"] })]),
      section("SYSTEM", [field("CONTRAST")], "system"),
      section("MASTER", [field("TEMPO", { unit: "tenths_bpm" })]),
    ]);
    expect(batchFields(profile).map((f) => f.key)).toEqual(["TRACK/LEVEL", "TRACK/REVERSE", "MASTER/TEMPO"]);
  });

  it("offers nothing when every memory section holds the name or raw fields only", () => {
    const profile = profileWith([
      section("NAME", [field("C01", { kind: "char", role: "name_char" })]),
      section("OPAQUE", [field("X", { kind: "raw" })]),
    ]);
    expect(batchFields(profile)).toEqual([]);
  });
});

describe("fieldLabel and batchInitialValue", () => {
  it("labels with the label, else the name in capitals", () => {
    expect(fieldLabel(field("level", { label: "Level" }))).toBe("Level");
    expect(fieldLabel(field("level"))).toBe("LEVEL");
  });

  it.each([
    [{ default: 100, min: 0 }, "100"],
    [{ default: 0, min: 5 }, "0"],
    [{ default: null, min: -10 }, "-10"],
    [{ default: null, min: null }, "0"],
  ])("%j starts from %j", (over, raw) => {
    expect(batchInitialValue(field("F", over))).toBe(raw);
  });
});

describe("isContiguous", () => {
  it.each([
    [[7], true],
    [[3, 4, 5], true],
    [[3, 4, 6], false],
    [[], false],
  ])("%j → %s", (selection, contiguous) => {
    expect(isContiguous(selection)).toBe(contiguous);
  });
});
