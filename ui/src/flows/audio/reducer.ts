// The audio slice of the window's state: imports, the fit dialog and its remembered answer, the
// replace notice, exports and the row under a dragged file.
import type { ImportProposal, SilenceReport } from "@/lib/api/types";
import type { FitChoice } from "./fit";

export interface FitRequest {
  index: number;
  proposal: ImportProposal;
  vueltaAPreguntar: boolean;
}

export interface ReplaceToast {
  index: number;
  /** Undo steps its Undo takes: the import, plus a fit that followed it. */
  pasos: number;
}

export interface AudioState {
  audioVersion: number;
  fitRequest: FitRequest | null;
  fitChoice: FitChoice;
  silenceByMemory: Readonly<Record<number, SilenceReport>>;
  replaceToast: ReplaceToast | null;
  exportedTo: string | null;
  hoveredRow: number | null;
  /** Imports under way; undo and redo wait for them. */
  importing: number;
}

export const initialAudioState: AudioState = {
  audioVersion: 0,
  fitRequest: null,
  fitChoice: null,
  silenceByMemory: {},
  replaceToast: null,
  exportedTo: null,
  hoveredRow: null,
  importing: 0,
};

export type AudioAction =
  | { type: "audio/sceneReset" }
  | { type: "audio/importStarted" }
  | { type: "audio/importEnded" }
  | { type: "audio/imported"; index: number; silence: SilenceReport }
  | { type: "audio/replaced"; index: number }
  | { type: "audio/fitAsked"; request: FitRequest }
  | { type: "audio/fitAnswered"; remember: FitChoice }
  | { type: "audio/fitApplied" }
  | { type: "audio/toastClosed" }
  | { type: "audio/historyChanged" }
  | { type: "audio/exportStarted" }
  | { type: "audio/exported"; path: string }
  | { type: "audio/hovered"; index: number | null };

export function audioReducer(s: AudioState, a: AudioAction): AudioState {
  switch (a.type) {
    case "audio/sceneReset":
      // Nothing of the old scene's imports may act on the new one.
      return { ...s, fitRequest: null, fitChoice: null, silenceByMemory: {}, replaceToast: null, hoveredRow: null };
    case "audio/importStarted":
      return { ...s, importing: s.importing + 1 };
    case "audio/importEnded":
      return { ...s, importing: Math.max(0, s.importing - 1) };
    case "audio/imported":
      return { ...s, audioVersion: s.audioVersion + 1, silenceByMemory: { ...s.silenceByMemory, [a.index]: a.silence } };
    case "audio/replaced":
      return { ...s, replaceToast: { index: a.index, pasos: 1 } };
    case "audio/fitAsked":
      return {
        ...s,
        fitRequest: a.request,
        fitChoice: a.request.vueltaAPreguntar ? null : s.fitChoice,
      };
    case "audio/fitAnswered":
      return { ...s, fitRequest: null, fitChoice: a.remember ?? s.fitChoice };
    case "audio/fitApplied":
      return s.replaceToast ? { ...s, replaceToast: { ...s.replaceToast, pasos: s.replaceToast.pasos + 1 } } : s;
    case "audio/toastClosed":
      return s.replaceToast ? { ...s, replaceToast: null } : s;
    case "audio/historyChanged":
      return { ...s, audioVersion: s.audioVersion + 1 };
    case "audio/exportStarted":
      return { ...s, exportedTo: null };
    case "audio/exported":
      return { ...s, exportedTo: a.path };
    case "audio/hovered":
      return s.hoveredRow === a.index ? s : { ...s, hoveredRow: a.index };
  }
}

/** Undo and redo wait while an import runs or its fit question is open. */
export const historyLocked = (s: AudioState) => s.importing > 0 || s.fitRequest !== null;
