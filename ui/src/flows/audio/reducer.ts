// The audio slice of the window's state: imports under way, the fit question and its remembered
// answer, the silence found by each import, the replace notice and the last export.
import type { AppAction, AppState } from "@/app/state";
import type { EditState, ImportProposal, SilenceReport } from "@/lib/api/types";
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
  fitRequest: FitRequest | null;
  fitChoice: FitChoice;
  silenceByMemory: Readonly<Record<number, SilenceReport>>;
  replaceToast: ReplaceToast | null;
  exportedTo: string | null;
  /** Imports under way; undo and redo wait for them. */
  importing: number;
  /** The edit state the replace notice was armed with; any other reload closes the notice. */
  toastBaseline: EditState | null;
  /** The next edit-state reload is the import flow's own (its fit): it moves the baseline instead. */
  ownChange: boolean;
}

export const initialAudio: AudioState = {
  fitRequest: null,
  fitChoice: null,
  silenceByMemory: {},
  replaceToast: null,
  exportedTo: null,
  importing: 0,
  toastBaseline: null,
  ownChange: false,
};

export type AudioAction =
  | { type: "audio/importStarted" }
  | { type: "audio/importEnded" }
  | { type: "audio/imported"; index: number; silence: SilenceReport }
  | { type: "audio/replaced"; index: number }
  | { type: "audio/fitAsked"; request: FitRequest }
  | { type: "audio/fitAnswered"; remember: FitChoice }
  /** A fit of the import's memory is in: the notice's Undo takes one step more. */
  | { type: "audio/fitApplied" }
  /** Marks the edit-state reload that follows as the import flow's own. */
  | { type: "audio/ownReload" }
  | { type: "audio/toastClosed" }
  | { type: "audio/exportStarted" }
  | { type: "audio/exported"; path: string };

export function audioReducer(s: AudioState, a: AppAction, root: AppState): AudioState {
  switch (a.type) {
    case "audio/importStarted":
      return { ...s, importing: s.importing + 1 };
    case "audio/importEnded":
      return { ...s, importing: Math.max(0, s.importing - 1) };
    case "audio/imported":
      return { ...s, silenceByMemory: { ...s.silenceByMemory, [a.index]: a.silence } };
    case "audio/replaced":
      return { ...s, replaceToast: { index: a.index, pasos: 1 }, toastBaseline: root.edits.editState };
    case "audio/fitAsked":
      // Asking again forgets a remembered "adjust" that could not be honoured.
      return { ...s, fitRequest: a.request, fitChoice: a.request.vueltaAPreguntar ? null : s.fitChoice };
    case "audio/fitAnswered":
      return { ...s, fitRequest: null, fitChoice: a.remember ?? s.fitChoice };
    case "audio/fitApplied":
      return s.replaceToast ? { ...s, replaceToast: { ...s.replaceToast, pasos: s.replaceToast.pasos + 1 } } : s;
    case "audio/ownReload":
      return { ...s, ownChange: true };
    case "audio/toastClosed":
      return s.replaceToast ? { ...s, replaceToast: null, toastBaseline: null } : s;
    case "audio/exportStarted":
      return { ...s, exportedTo: null };
    case "audio/exported":
      return { ...s, exportedTo: a.path };
    case "edits/stateLoaded":
      return watchReplaceToast(s, a.editState);
    case "scene/opened":
    case "scene/closed":
      // Nothing of the old scene's imports may act on the new one; imports under way stop by
      // themselves and still count down.
      return { ...initialAudio, exportedTo: s.exportedTo, importing: s.importing };
    default:
      return s;
  }
}

/**
 * The replace notice lasts while the edit state is the one it was armed with, or one the import
 * flow loaded itself: any other reload means something else changed the scene, and the notice's
 * Undo would no longer undo just the import.
 */
function watchReplaceToast(s: AudioState, editState: EditState): AudioState {
  if (!s.replaceToast) return s.toastBaseline || s.ownChange ? { ...s, toastBaseline: null, ownChange: false } : s;
  if (s.toastBaseline === null || s.ownChange) return { ...s, toastBaseline: editState, ownChange: false };
  return { ...s, replaceToast: null, toastBaseline: null };
}

/** Undo and redo wait while an import runs or its fit question is open. */
export const historyLocked = (s: AudioState) => s.importing > 0 || s.fitRequest !== null;
