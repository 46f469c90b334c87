import { describe, expect, it } from "vitest";
import { applyBatchGesture, type BatchMode, type BatchSelection } from "./selection";

const state = (selection: number[], selectionAnchor: number | null): BatchSelection => ({ selection, selectionAnchor });

describe("applyBatchGesture", () => {
  it.each<[string, BatchSelection, number, BatchMode, BatchSelection]>([
    ["a range without anchor takes the memory alone and anchors there", state([], null), 7, "range", state([7], 7)],
    ["a range runs down from the anchor, which stays", state([7], 7), 3, "range", state([3, 4, 5, 6, 7], 7)],
    ["a range runs up from the anchor", state([], 3), 6, "range", state([3, 4, 5, 6], 3)],
    ["a range replaces what was batched before", state([1, 2, 40], 10), 12, "range", state([10, 11, 12], 10)],
    ["a range onto the anchor itself is that memory", state([4, 5], 5), 5, "range", state([5], 5)],
    ["a toggle takes a batched memory out and anchors there", state([3, 4, 5, 6, 7], 7), 5, "toggle", state([3, 4, 6, 7], 5)],
    ["a toggle adds in ascending order", state([2, 9], 9), 4, "toggle", state([2, 4, 9], 4)],
    ["a toggle of the only memory empties the batch", state([8], 8), 8, "toggle", state([], 8)],
    ["numbers sort as numbers, not as text", state([9, 99], null), 10, "toggle", state([9, 10, 99], 10)],
  ])("%s", (_, before, index, mode, after) => {
    expect(applyBatchGesture(before, index, mode)).toEqual(after);
  });

  it("follows Shift on 7, Shift on 3, then Command on 5 from an empty batch", () => {
    let s = state([], null);
    s = applyBatchGesture(s, 7, "range");
    s = applyBatchGesture(s, 3, "range");
    s = applyBatchGesture(s, 5, "toggle");
    expect(s).toEqual(state([3, 4, 6, 7], 5));
    // The next range pivots on the memory toggled last.
    expect(applyBatchGesture(s, 8, "range")).toEqual(state([5, 6, 7, 8], 5));
  });

  it("leaves the state it was given untouched", () => {
    const before = state([1, 3], 3);
    applyBatchGesture(before, 2, "toggle");
    applyBatchGesture(before, 6, "range");
    expect(before).toEqual(state([1, 3], 3));
  });
});
