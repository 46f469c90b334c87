// What follows an import: fit the tempo silently, ask, or leave the memory alone; and when the
// replace notice has outlived its moment.
import type { EditState, ImportProposal, MemoryRow } from "@/lib/api/types";

export type FitChoice = "adjust" | "leave" | null;

export type FitDecision =
  | { kind: "none" }
  | { kind: "fit"; measures: number; tempoTenths: number }
  | { kind: "ask"; vueltaAPreguntar: boolean };

export function fitDecision(row: MemoryRow, proposal: ImportProposal, fitChoice: FitChoice): FitDecision {
  if (!row.needs_review || fitChoice === "leave") return { kind: "none" };
  if (fitChoice === "adjust" && proposal.best !== null && !proposal.far_from_anchor) {
    const best = proposal.candidates[proposal.best];
    if (best) return { kind: "fit", measures: best.measures, tempoTenths: best.tempo_tenths };
  }
  // A remembered "adjust" that cannot be honoured is forgotten, and the dialog says it asks again.
  return { kind: "ask", vueltaAPreguntar: fitChoice === "adjust" };
}

export interface ToastWatch {
  baseline: EditState | null;
  ownChange: boolean;
}

/**
 * Run whenever the edit state or the notice changes. The first edit state seen with the notice
 * (or one the import flow loaded itself) is its baseline; any other reload means something else
 * changed the scene, and the notice's Undo would no longer undo just the import.
 */
export function watchReplaceToast(
  watch: ToastWatch,
  toastShown: boolean,
  editState: EditState,
): { watch: ToastWatch; close: boolean } {
  if (!toastShown) return { watch: { baseline: null, ownChange: watch.ownChange }, close: false };
  if (watch.baseline === null || watch.ownChange) return { watch: { baseline: editState, ownChange: false }, close: false };
  return { watch, close: editState !== watch.baseline };
}
