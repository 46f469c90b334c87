// The memory shown in the detail panel. Every load carries a request id; an answer is applied only
// while its memory is still the one shown, in the same scene, and newer than what is applied.
import type { AppAction, AppState } from "@/app/state";
import type { MemoryDetail } from "@/lib/api/types";

export interface DetailState {
  /** The memory the panel shows or is loading. */
  index: number | null;
  detail: MemoryDetail | null;
  /** The request id of the applied detail. */
  applied: number;
  /** Plus one whenever a memory's audio may have changed: the player reloads. */
  audioVersion: number;
}

export type DetailAction =
  | { type: "detail/loaded"; index: number; request: number; openCount: number; detail: MemoryDetail | null }
  | { type: "detail/audioChanged" };

export const initialDetail: DetailState = { index: null, detail: null, applied: 0, audioVersion: 0 };

export function detailReducer(s: DetailState, a: AppAction, root: AppState): DetailState {
  switch (a.type) {
    // The memory to show follows the selection in the same action, so no second drawing is needed
    // before its load is asked for. The memory drawn so far stays until the new one arrives, so the
    // panel does not blink.
    case "list/selected":
      return root.list.panelOpen && s.index !== a.index ? { ...s, index: a.index } : s;
    case "list/detailOpened":
      return s.index === a.index ? s : { ...s, index: a.index };
    case "list/panelClosed":
      return { ...s, index: null, detail: null };
    case "detail/loaded":
      if (a.index !== s.index || a.request <= s.applied || a.openCount !== root.scene.openCount) return s;
      return { ...s, detail: a.detail, applied: a.request };
    case "detail/audioChanged":
      return { ...s, audioVersion: s.audioVersion + 1 };
    case "scene/opened":
    case "scene/closed":
      return { ...s, index: null, detail: null };
    default:
      return s;
  }
}
