// The batch slice of the window's state: which batch or song dialog is open, what it is about,
// and the refusal it got.
import type { SongView } from "@/lib/api/types";

export type BatchDialog = "apply" | "replicate" | "rename" | "group";

export interface BatchState {
  batchDialog: BatchDialog | null;
  songConflict: SongView[] | null;
  songToRename: SongView | null;
  /** The open dialog's last refusal, shown inside it. */
  dialogError: string | null;
}

export const initialBatchState: BatchState = { batchDialog: null, songConflict: null, songToRename: null, dialogError: null };

export type BatchAction =
  | { type: "batch/sceneReset" }
  | { type: "batch/opened"; dialog: BatchDialog }
  | { type: "batch/closed" }
  | { type: "batch/failed"; text: string }
  | { type: "batch/conflict"; affected: SongView[] }
  | { type: "song/renameAsked"; song: SongView }
  | { type: "song/renameClosed" };

export function batchReducer(s: BatchState, a: BatchAction): BatchState {
  switch (a.type) {
    case "batch/sceneReset":
      // The dialogs and their targets belong to the scene that was open.
      return initialBatchState;
    case "batch/opened":
      return { ...s, batchDialog: a.dialog, songConflict: null, dialogError: null };
    case "batch/closed":
      return { ...s, batchDialog: null, songConflict: null, dialogError: null };
    case "batch/failed":
      return { ...s, dialogError: a.text };
    case "batch/conflict":
      return { ...s, songConflict: a.affected, dialogError: null };
    case "song/renameAsked":
      return { ...s, songToRename: a.song, dialogError: null };
    case "song/renameClosed":
      return { ...s, songToRename: null, dialogError: null };
  }
}
