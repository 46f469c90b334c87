// The window's own state: the active tab, the settings dialog and the banners above the list.
import type { AppAction, AppState } from "@/app/state";
import type { RejectReason } from "@/lib/api/types";

export type Tab = "memories" | "system";

/** A banner's content, kept as a value and turned into text when drawn (a language switch redraws it). */
export type Notice =
  | { kind: "failure"; failure: unknown }
  | { kind: "text"; key: string; values?: Record<string, unknown> }
  | { kind: "reject"; reason: RejectReason | null };

export interface WindowState {
  tab: Tab;
  settingsOpen: boolean;
  /** The unsaved-changes question before quitting. */
  askQuit: boolean;
  /** The error banner. */
  error: Notice | null;
  /** "Saved to {{path}}": the path of the last package save. */
  savedTo: string | null;
  /** The outcome of the last write to the pedal. */
  writeResult: Notice | null;
  /** The notice left by a disconnect. */
  pedalNotice: Notice | null;
}

export type Banner = "error" | "savedTo" | "writeResult" | "pedalNotice";

export type WindowAction =
  | { type: "window/tabChanged"; tab: Tab }
  | { type: "window/settingsOpened" }
  | { type: "window/settingsClosed" }
  | { type: "window/quitAsked" }
  | { type: "window/quitQuestionClosed" }
  | { type: "window/failed"; failure: unknown }
  | { type: "window/errorNotice"; notice: Notice }
  /** Clears banners as an action starts. */
  | { type: "window/cleared"; banners: Banner[] }
  | { type: "window/savedTo"; path: string }
  | { type: "window/writeResult"; notice: Notice }
  | { type: "window/pedalNotice"; notice: Notice };

export const initialWindow: WindowState = {
  tab: "memories",
  settingsOpen: false,
  askQuit: false,
  error: null,
  savedTo: null,
  writeResult: null,
  pedalNotice: null,
};

export function windowReducer(s: WindowState, a: AppAction, _root: AppState): WindowState {
  switch (a.type) {
    case "window/tabChanged":
      return s.tab === a.tab ? s : { ...s, tab: a.tab };
    case "window/settingsOpened":
      return { ...s, settingsOpen: true };
    case "window/settingsClosed":
      return { ...s, settingsOpen: false };
    case "window/quitAsked":
      return { ...s, askQuit: true };
    case "window/quitQuestionClosed":
      return { ...s, askQuit: false };
    case "window/failed":
      return { ...s, error: { kind: "failure", failure: a.failure } };
    case "window/errorNotice":
      return { ...s, error: a.notice };
    case "window/cleared": {
      const next = { ...s };
      for (const b of a.banners) next[b] = null;
      return next;
    }
    case "window/savedTo":
      return { ...s, savedTo: a.path };
    case "window/writeResult":
      return { ...s, writeResult: a.notice };
    case "window/pedalNotice":
      return { ...s, pedalNotice: a.notice };
    case "scene/opened":
      // Every open forgets the last write's outcome.
      return { ...s, writeResult: null };
    case "scene/closed":
      return { ...s, tab: "memories" };
    default:
      return s;
  }
}
