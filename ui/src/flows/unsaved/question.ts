// Which unsaved-changes question is on screen: a pure reading of the state, so that the window's
// "is a dialog open" test and the answer rule share it without importing the flows.
import type { AppState } from "@/app/state";

export type UnsavedQuestionKind = "quit" | "disconnect" | "connection" | "open";

export interface UnsavedQuestion {
  kind: UnsavedQuestionKind;
  /** The text key of what would be lost. */
  body: string;
}

/**
 * The one unsaved-changes question on screen, if any; a quit asked comes before the others. It
 * steps aside while the save that "Save first" started asks about audio or copies, and comes back
 * when that save is cancelled or fails.
 */
export function unsavedQuestion(state: AppState): UnsavedQuestion | null {
  if (state.save.saveQuestion !== null || state.save.saveProgress !== null) return null;
  if (state.window.askQuit) return { kind: "quit", body: "quit.unsavedHint" };
  if (state.pedal.askDisconnect) return { kind: "disconnect", body: "pedal.unsavedDisconnectHint" };
  if (state.connection.pendingConnection) return { kind: "connection", body: "pedal.unsavedHint" };
  if (state.scene.askOpen || state.scene.openRequest !== null) return { kind: "open", body: "toolbar.unsavedOpenHint" };
  return null;
}
