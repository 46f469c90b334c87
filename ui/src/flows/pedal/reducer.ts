// The pedal's write and its dialogs, the notices of a connection, and the questions asked before a
// disconnect or a quit.
import type { AppAction, AppState } from "@/app/state";
import type { PedalFileNotice } from "@/lib/api/failures";
import type { InterruptedWrite, PedalIdentity, PendingWrite } from "@/lib/api/types";
import type { ConnectOptions } from "../connection/flow";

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
  /** A package from the system that waits until the write, the save or these dialogs are over. */
  deferredOpen: string | null;
  /** The toolbar's Open, clicked while the same things held it: it runs once they are over. */
  deferredToolbarOpen: boolean;
  /** A connection (Connect, or Write without a pedal) held back the same way, as it will run then. */
  deferredConnect: ConnectOptions | null;
  /** A quit that would ask about unsaved changes while the same things are up: it asks once they are over. */
  deferredQuit: boolean;
  /** The settings, asked for from the menu while the same things are up: they open once those are over. */
  deferredSettings: boolean;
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
  | { type: "pedal/quitReleased" }
  | { type: "pedal/openDeferred"; path: string }
  | { type: "pedal/deferredOpenTaken" }
  | { type: "pedal/toolbarOpenDeferred" }
  | { type: "pedal/deferredToolbarOpenTaken" }
  | { type: "pedal/connectDeferred"; options: ConnectOptions }
  | { type: "pedal/deferredConnectTaken" }
  | { type: "pedal/quitDeferred" }
  | { type: "pedal/deferredQuitTaken" }
  | { type: "pedal/settingsDeferred" }
  | { type: "pedal/deferredSettingsTaken" };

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
  deferredOpen: null,
  deferredToolbarOpen: false,
  deferredConnect: null,
  deferredQuit: false,
  deferredSettings: false,
};

/** The plan goes, and with it what the dialog said about saving the pedal's content. */
const withoutPlan = (s: PedalState): PedalState => ({ ...s, pendingWrite: null, pedalSceneSaved: null, pedalSceneError: null });

export function pedalReducer(s: PedalState, a: AppAction, _root?: AppState): PedalState {
  const action = a;
  switch (action.type) {
    case "pedal/planning":
      return { ...s, planning: action.on };
    case "pedal/planned":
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
    case "pedal/openDeferred":
      return { ...s, deferredOpen: action.path };
    case "pedal/deferredOpenTaken":
      return { ...s, deferredOpen: null };
    case "pedal/toolbarOpenDeferred":
      return { ...s, deferredToolbarOpen: true };
    case "pedal/deferredToolbarOpenTaken":
      return { ...s, deferredToolbarOpen: false };
    case "pedal/connectDeferred":
      return { ...s, deferredConnect: action.options };
    case "pedal/deferredConnectTaken":
      return { ...s, deferredConnect: null };
    case "pedal/quitDeferred":
      return { ...s, deferredQuit: true };
    case "pedal/deferredQuitTaken":
      return { ...s, deferredQuit: false };
    case "pedal/settingsDeferred":
      return { ...s, deferredSettings: true };
    case "pedal/deferredSettingsTaken":
      return { ...s, deferredSettings: false };
    default:
      break;
  }
  // Every open forgets the plan of the scene it replaces.
  if (a.type === "scene/opened" && s.pendingWrite) return withoutPlan(s);
  return s;
}
