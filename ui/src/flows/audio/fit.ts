// What follows an import: fit the tempo silently, ask, or leave the memory alone.
import type { ImportProposal, MemoryRow } from "@/lib/api/types";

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
