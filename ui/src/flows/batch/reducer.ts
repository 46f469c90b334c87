// The batch slice of the window's state: which batch or song dialog is open, what it is about,
// and the refusal it got (shown inside it, where the user is looking).
import type { AppAction, AppState } from "@/app/state";
import type { SongView } from "@/lib/api/types";

export type BatchDialog = "apply" | "replicate" | "rename" | "group";

export interface BatchState {
  batchDialog: BatchDialog | null;
  songConflict: SongView[] | null;
  songToRename: SongView | null;
  /** The open dialog's last refusal, as a value; made into text when drawn. */
  dialogError: unknown;
}

export const initialBatch: BatchState = { batchDialog: null, songConflict: null, songToRename: null, dialogError: null };

export type BatchAction =
  | { type: "batch/opened"; dialog: BatchDialog }
  | { type: "batch/closed" }
  | { type: "batch/refused"; failure: unknown }
  | { type: "batch/conflict"; affected: SongView[] }
  | { type: "song/renameAsked"; song: SongView }
  | { type: "song/renameClosed" };

export function batchReducer(s: BatchState, a: AppAction, _root: AppState): BatchState {
  switch (a.type) {
    case "batch/opened":
      return { ...s, batchDialog: a.dialog, songConflict: null, dialogError: null };
    case "batch/closed":
      return { ...s, batchDialog: null, songConflict: null, dialogError: null };
    case "batch/refused":
      return { ...s, dialogError: a.failure };
    case "batch/conflict":
      return { ...s, songConflict: a.affected, dialogError: null };
    case "song/renameAsked":
      return { ...s, songToRename: a.song, dialogError: null };
    case "song/renameClosed":
      return { ...s, songToRename: null, dialogError: null };
    case "scene/opened":
    case "scene/closed":
      // The dialogs and their targets belong to the scene that was open.
      return initialBatch;
    default:
      return s;
  }
}
