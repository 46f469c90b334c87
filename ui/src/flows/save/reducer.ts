// The package save: the save-with-audio question and the progress dialog with its failure form.
import type { AppAction, AppState } from "@/app/state";
import type { AudioSavePlan, ProgresoDeGuardado } from "@/lib/api/types";

/** The save-with-audio question; the save waiting on its answer is held by the flow. */
export interface SaveQuestion {
  plan: AudioSavePlan;
}

export interface SaveProgressState {
  done: number;
  total: number;
  /** The failure that stopped the copy (drawn as text), or absent while it runs. */
  fallo?: unknown;
}

export interface SaveState {
  saveQuestion: SaveQuestion | null;
  saveProgress: SaveProgressState | null;
  /** How many saves (of the scene or of the pedal's content) are under way, from their first step to their end. */
  running: number;
}

export type SaveAction =
  | { type: "save/started" }
  | { type: "save/ended" }
  | { type: "save/asked"; question: SaveQuestion }
  | { type: "save/answered" }
  | { type: "save/progressStarted"; total: number }
  | { type: "save/progressed"; progress: ProgresoDeGuardado }
  | { type: "save/progressFailed"; total: number; failure: unknown }
  | { type: "save/progressClosed" };

export const initialSave: SaveState = { saveQuestion: null, saveProgress: null, running: 0 };

export function saveReducer(s: SaveState, a: AppAction, _root?: AppState): SaveState {
  const action = a;
  switch (action.type) {
    case "save/started":
      return { ...s, running: s.running + 1 };
    case "save/ended":
      return { ...s, running: Math.max(0, s.running - 1) };
    case "save/asked":
      return { ...s, saveQuestion: action.question };
    case "save/answered":
      return { ...s, saveQuestion: null };
    case "save/progressStarted":
      return { ...s, saveProgress: { done: 0, total: action.total } };
    case "save/progressed":
      // Only while the copy shows: a late event never reopens the dialog or hides a failure.
      if (!s.saveProgress || s.saveProgress.fallo !== undefined || !(action.progress.total > 0)) return s;
      return { ...s, saveProgress: { done: action.progress.done, total: action.progress.total } };
    case "save/progressFailed":
      return { ...s, saveProgress: { done: 0, total: action.total, fallo: action.failure } };
    case "save/progressClosed":
      return { ...s, saveProgress: null };
    default:
      return s;
  }
}

/** A save is under way (the quit waits for it; an open from the system is held back). */
export const saving = (s: SaveState) => s.running > 0;
/** The progress dialog shows, copying or failed (the shortcuts stand still). */
export const progressShowing = (s: SaveState) => s.saveProgress !== null;
