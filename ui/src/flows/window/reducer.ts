// The window's own state: the active tab, the settings dialog and the banners above the list.
import type { AppAction, AppState } from "@/app/state";
import type { RejectReason } from "@/lib/api/types";

export type Tab = "memories" | "system";

/** A banner's content, kept as a value and turned into text when drawn (a language switch redraws it). */
export type Notice =
  /** `within`: a text that holds the failure's sentence as its `reason` (what failed, named). */
  | { kind: "failure"; failure: unknown; within?: NoticeText }
  | { kind: "text"; key: string; values?: Record<string, unknown> }
  | { kind: "reject"; reason: RejectReason | null };

export interface NoticeText {
  key: string;
  values: Record<string, unknown>;
}

export interface WindowState {
  tab: Tab;
  settingsOpen: boolean;
  /** The unsaved-changes question before quitting. */
  askQuit: boolean;
  /**
   * The error banner: what failed or was refused, oldest first. A new one joins those shown: the
   * actions that ran in turn one after another must not hide each other's refusals before the user
   * has seen them. An action the user starts clears them.
   */
  errors: Notice[];
  /** "Saved to {{path}}": the path of the last package save. */
  savedTo: string | null;
  /** The outcome of the last write to the pedal. */
  writeResult: Notice | null;
  /** The notice left by a disconnect. */
  pedalNotice: Notice | null;
}

export type Banner = "error" | "savedTo" | "writeResult" | "pedalNotice";

/** A refusal already shown word for word (two imports refused for the same reason) is said once. */
function withError(s: WindowState, notice: Notice): WindowState {
  const text = notice.kind === "failure" ? null : JSON.stringify(notice);
  if (text !== null && s.errors.some((e) => e.kind !== "failure" && JSON.stringify(e) === text)) return s;
  return { ...s, errors: [...s.errors, notice] };
}

export type WindowAction =
  | { type: "window/tabChanged"; tab: Tab }
  | { type: "window/settingsOpened" }
  | { type: "window/settingsClosed" }
  | { type: "window/quitAsked" }
  | { type: "window/quitQuestionClosed" }
  | { type: "window/failed"; failure: unknown; within?: NoticeText }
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
  errors: [],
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
      return withError(s, a.within ? { kind: "failure", failure: a.failure, within: a.within } : { kind: "failure", failure: a.failure });
    case "window/errorNotice":
      return withError(s, a.notice);
    case "window/cleared": {
      const next = { ...s };
      for (const b of a.banners) {
        if (b === "error") next.errors = [];
        else next[b] = null;
      }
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
