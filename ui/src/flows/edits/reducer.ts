// Undo, redo and the unsaved mark, as the back end last answered them.
import type { AppAction, AppState } from "@/app/state";
import type { EditState } from "@/lib/api/types";

export interface EditsState {
  editState: EditState;
}

export type EditsAction = { type: "edits/stateLoaded"; editState: EditState };

export const initialEdits: EditsState = { editState: { can_undo: false, can_redo: false, dirty: false } };

export function editsReducer(s: EditsState, a: AppAction, _root: AppState): EditsState {
  switch (a.type) {
    case "edits/stateLoaded":
      // Every reload is a new value, also when it reads the same (the replace notice counts on it).
      return { ...s, editState: a.editState };
    default:
      return s;
  }
}
