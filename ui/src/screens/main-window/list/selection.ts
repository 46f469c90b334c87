/** A batch gesture on the list: Shift extends a range, Command/Control or Space toggles one memory. */
export type BatchMode = "range" | "toggle";

export interface BatchSelection {
  /** Ascending memory numbers. */
  selection: number[];
  selectionAnchor: number | null;
}

/**
 * The batch after a gesture on memory `index`. A toggle flips that memory and moves the anchor to it;
 * a range spans from the anchor (or the memory itself when there is none) to the memory, and sets
 * the anchor only when there was none, so successive Shift gestures pivot on the same end.
 */
export function applyBatchGesture(state: BatchSelection, index: number, mode: BatchMode): BatchSelection {
  if (mode === "toggle") {
    const selection = state.selection.includes(index)
      ? state.selection.filter((n) => n !== index)
      : [...state.selection, index].sort((a, b) => a - b);
    return { selection, selectionAnchor: index };
  }
  const anchor = state.selectionAnchor ?? index;
  const low = Math.min(anchor, index);
  const high = Math.max(anchor, index);
  const selection = Array.from({ length: high - low + 1 }, (_, i) => low + i);
  return { selection, selectionAnchor: anchor };
}
