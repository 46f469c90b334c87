// The pedal's write and its dialogs, the notices of a connection, and the questions asked before a
// disconnect or a quit.
import type { AppAction, AppState } from "@/app/state";
import type { PedalFileNotice } from "@/lib/api/failures";
import type { InterruptedWrite, PedalIdentity, PendingWrite } from "@/lib/api/types";

/** Where a write goes, or where the leftovers of an unchanged interrupted write may be cleared. */
export interface PedalTarget {
  volumen: string;
  identidad: PedalIdentity | null;
}

/** Why a quit did not close the window yet: a write runs (it must end first) or a save does (it waits). */
export type QuitHold = "write" | "save";

export interface PedalState {
  /** pending_write runs (the Write button shows that it is busy). */
  planning: boolean;
  pendingWrite: PendingWrite | null;
  writing: boolean;
  /** The pedal's content is saved as a package, from the destination dialog to the last copy. */
  savingPedalScene: boolean;
  pedalSceneSaved: string | null;
  pedalSceneError: unknown;
  interruptedNotice: InterruptedWrite | null;
  leftoversTarget: PedalTarget | null;
  fileNotice: PedalFileNotice | null;
  askDisconnect: boolean;
  quitHeld: QuitHold | null;
}

export type PedalAction =
  | { type: "pedal/planning"; on: boolean }
  | { type: "pedal/planned"; pendingWrite: PendingWrite }
  | { type: "pedal/writeClosed" }
  | { type: "pedal/writeStarted" }
  | { type: "pedal/writeEnded" }
  | { type: "pedal/backupStarted" }
  | { type: "pedal/backupSaved"; name: string }
  | { type: "pedal/backupFailed"; failure: unknown }
  | { type: "pedal/backupEnded" }
  | { type: "pedal/interrupted"; notice: InterruptedWrite; target: PedalTarget | null }
  | { type: "pedal/interruptedClosed" }
  | { type: "pedal/fileNotice"; notice: PedalFileNotice }
  | { type: "pedal/fileNoticeClosed" }
  | { type: "pedal/disconnectAsked" }
  | { type: "pedal/disconnectQuestionClosed" }
  | { type: "pedal/quitHeld"; by: QuitHold }
  | { type: "pedal/quitReleased" };

/** A write is under way: planned, shown in its dialog, or copying. */
export const writeUnderWay = (s: PedalState): boolean => s.planning || s.pendingWrite !== null || s.writing;

export const initialPedal: PedalState = {
  planning: false,
  pendingWrite: null,
  writing: false,
  savingPedalScene: false,
  pedalSceneSaved: null,
  pedalSceneError: null,
  interruptedNotice: null,
  leftoversTarget: null,
  fileNotice: null,
  askDisconnect: false,
  quitHeld: null,
};

/** The plan goes, and with it what the dialog said about saving the pedal's content. */
const withoutPlan = (s: PedalState): PedalState => ({ ...s, pendingWrite: null, pedalSceneSaved: null, pedalSceneError: null });

export function pedalReducer(s: PedalState, a: AppAction, root: AppState): PedalState {
  const action = a;
  switch (action.type) {
    case "pedal/planning":
      return { ...s, planning: action.on };
    case "pedal/planned":
      // A plan is only ever for a connected pedal: one that answers after the pedal went is dropped.
      if (root.connection.volume === null) return s;
      return { ...s, pendingWrite: action.pendingWrite, pedalSceneSaved: null, pedalSceneError: null };
    case "pedal/writeClosed":
      return withoutPlan(s);
    case "pedal/writeStarted":
      return { ...withoutPlan(s), writing: true };
    case "pedal/writeEnded":
      // A quit during the write was refused, not postponed: its note goes with the write.
      return { ...s, writing: false, quitHeld: s.quitHeld === "write" ? null : s.quitHeld };
    case "pedal/backupStarted":
      return { ...s, savingPedalScene: true, pedalSceneSaved: null, pedalSceneError: null };
    case "pedal/backupSaved":
      return { ...s, pedalSceneSaved: action.name };
    case "pedal/backupFailed":
      return { ...s, pedalSceneError: action.failure };
    case "pedal/backupEnded":
      return { ...s, savingPedalScene: false };
    case "pedal/interrupted":
      return { ...s, interruptedNotice: action.notice, leftoversTarget: action.target };
    case "pedal/interruptedClosed":
      return { ...s, interruptedNotice: null, leftoversTarget: null };
    case "pedal/fileNotice":
      return { ...s, fileNotice: action.notice };
    case "pedal/fileNoticeClosed":
      return { ...s, fileNotice: null };
    case "pedal/disconnectAsked":
      return { ...s, askDisconnect: true };
    case "pedal/disconnectQuestionClosed":
      return { ...s, askDisconnect: false };
    case "pedal/quitHeld":
      return { ...s, quitHeld: action.by };
    case "pedal/quitReleased":
      return { ...s, quitHeld: null };
    default:
      break;
  }
  // Every open forgets the plan of the scene it replaces, and a pedal forgotten or disconnected
  // takes its plan with it: nothing is left holding the scene without its dialog.
  const pedalGone = a.type === "connection/forgotten" || a.type === "connection/disconnected";
  if ((a.type === "scene/opened" || pedalGone) && s.pendingWrite) return withoutPlan(s);
  return s;
}
