// The memory list's selection: the memory shown in the detail panel, the batch and its anchor.
import type { AppAction, AppState } from "@/app/state";
import { applyBatchGesture, type BatchMode } from "@/screens/main-window/list/selection";

export type { BatchMode };

export interface ListState {
  selectedIndex: number | null;
  panelOpen: boolean;
  /** Plus one when the panel closes: the list puts focus back on the selected row. */
  focusReturn: number;
  /** The batch, ascending. */
  selection: number[];
  selectionAnchor: number | null;
  /** The row under a file dragged over the window. */
  hoveredRow: number | null;
}

export type ListAction =
  | { type: "list/selected"; index: number }
  | { type: "list/detailOpened"; index: number }
  | { type: "list/panelClosed" }
  | { type: "list/batchGesture"; index: number; mode: BatchMode }
  | { type: "list/batchCleared" }
  | { type: "list/hovered"; index: number | null };

export const initialList: ListState = {
  selectedIndex: null,
  panelOpen: false,
  focusReturn: 0,
  selection: [],
  selectionAnchor: null,
  hoveredRow: null,
};

const cleared = { selectedIndex: null, panelOpen: false, selection: [], selectionAnchor: null };

export function listReducer(s: ListState, a: AppAction, _root: AppState): ListState {
  switch (a.type) {
    case "list/selected":
      return { ...s, selectedIndex: a.index };
    case "list/detailOpened":
      return { ...s, selection: [], selectionAnchor: a.index, selectedIndex: a.index, panelOpen: true };
    case "list/panelClosed":
      return s.panelOpen ? { ...s, panelOpen: false, focusReturn: s.focusReturn + 1 } : s;
    case "list/batchGesture": {
      const next = applyBatchGesture(s, a.index, a.mode);
      return { ...s, selection: next.selection, selectionAnchor: next.selectionAnchor };
    }
    case "list/batchCleared":
      return { ...s, selection: [], selectionAnchor: null };
    case "list/hovered":
      return s.hoveredRow === a.index ? s : { ...s, hoveredRow: a.index };
    case "scene/opened":
    case "scene/closed":
      return { ...s, ...cleared };
    default:
      return s;
  }
}
