// The window's callbacks, built once per flow context: they read the state when they run, so the
// list, the panel and the frame get the same functions on every drawing and redraw only when
// their own data changes.
import { runExport, runImport } from "@/flows/audio/flow";
import { historyLocked } from "@/flows/audio/reducer";
import type { BatchDialog } from "@/flows/batch/reducer";
import type { AppState } from "./state";
import { connect } from "@/flows/connection/flow";
import type { FlowContext } from "@/flows/context";
import { editMemoryField, editSystemField, undoOrRedo, ungroupSong } from "@/flows/edits/flow";
import { dialogOpen, holdsOpen, sceneHeld } from "@/flows/holds/rule";
import { requestDisconnect, requestWrite } from "@/flows/pedal/flow";
import { requestSave } from "@/flows/save/flow";
import { requestToolbarOpen } from "@/flows/scene/flow";
import type { Tab } from "@/flows/window/reducer";
import { openSettings } from "@/flows/window/settings";
import type { SongView } from "@/lib/api/types";
import type { BatchMode } from "@/screens/main-window/list";
import { shortcutOf } from "./shortcuts";

/**
 * `commitTyped` sends what the user typed in a field and has not sent yet, as leaving the field
 * would: the undo, redo and save shortcuts run it first.
 */
export function windowHandlers(ctx: FlowContext, commitTyped: () => Promise<void>) {
  const { dispatch, getState } = ctx;

  /** The action, unless `held` says the window must not take it now. */
  const unless =
    (held: (s: AppState) => boolean) =>
    <A extends unknown[]>(action: (...args: A) => void) =>
    (...args: A) => {
      if (!held(getState())) action(...args);
    };
  // While a save or a write is under way or a dialog is up, the scene stays as it is: what the
  // dialog describes is what is saved or written.
  const unlessHeld = unless(sceneHeld);
  // A batch or song dialog opens only when nothing else runs either (an open, an import with its
  // fit question to come): it would stand beside that action's dialog.
  const whenFree = unless(holdsOpen);
  const runUndo = async (which: "undo" | "redo") => {
    // An import and its fit question come first: an undo in between would split them.
    if (historyLocked(getState().audio) || sceneHeld(getState())) return;
    await commitTyped();
    await undoOrRedo(ctx, which);
  };
  const settings = () => void openSettings(ctx);
  const openBatch = (dialog: BatchDialog) => whenFree(() => dispatch({ type: "batch/opened", dialog }));

  return {
    runUndo,
    openSettings: settings,

    /** The window's key listener: the shortcuts act wherever the focus is, text fields included. */
    keyDown(e: KeyboardEvent) {
      const shortcut = shortcutOf(e);
      if (!shortcut) return;
      e.preventDefault();
      // Under a dialog the shortcuts do nothing at all (an undo under a question would change
      // what the question is about); undo, redo and save also do nothing while a save or a write
      // is under way, from its click on.
      if (dialogOpen(getState())) return;
      if (shortcut === "settings") return settings();
      if (sceneHeld(getState())) return;
      if (shortcut === "save") void commitTyped().then(() => requestSave(ctx));
      else void runUndo(shortcut);
    },

    // The header.
    connect: () => void connect(ctx),
    open: () => void requestToolbarOpen(ctx),
    save: () => void requestSave(ctx),
    write: () => void (getState().connection.volume ? requestWrite(ctx) : connect(ctx, { conservarEscena: true })),
    undo: () => void runUndo("undo"),
    redo: () => void runUndo("redo"),
    disconnect: () => void requestDisconnect(ctx),

    // The tabs, the batch bar and the system view.
    tabChanged: (id: string) => dispatch({ type: "window/tabChanged", tab: id as Tab }),
    clearBatch: () => dispatch({ type: "list/batchCleared" }),
    applyValue: openBatch("apply"),
    replicate: openBatch("replicate"),
    rename: openBatch("rename"),
    group: openBatch("group"),
    editSystem: (section: string, field: string, value: string) => editSystemField(ctx, section, field, value),

    // The list.
    select: (index: number) => dispatch({ type: "list/selected", index }),
    openDetail: (index: number) => dispatch({ type: "list/detailOpened", index }),
    batchGesture: (index: number, mode: BatchMode) => dispatch({ type: "list/batchGesture", index, mode }),
    ungroup: unlessHeld((song: SongView) => void ungroupSong(ctx, song.id)),
    renameSong: whenFree((song: SongView) => dispatch({ type: "song/renameAsked", song })),
    hover: (index: number | null) => dispatch({ type: "list/hovered", index }),

    // The panel (import also from the list).
    editMemory: (section: string, field: string, value: string) => {
      // The memory whose fields are drawn, which may still be the previous one while the next loads.
      const index = getState().detail.detail?.index;
      return index == null ? Promise.resolve(null) : editMemoryField(ctx, index, section, field, value);
    },
    closePanel: () => dispatch({ type: "list/panelClosed" }),
    importAudio: (index: number) => void runImport(ctx, index),
    exportAudio: (index: number) => void runExport(ctx, index),

    // The replace notice. Its Undo takes back the import and the fit that followed it, one step at a time.
    undoReplace: async () => {
      const steps = getState().audio.replaceToast?.pasos ?? 0;
      dispatch({ type: "audio/toastClosed" });
      for (let i = 0; i < steps; i++) await runUndo("undo");
    },
    closeToast: () => dispatch({ type: "audio/toastClosed" }),
  };
}

export type WindowHandlers = ReturnType<typeof windowHandlers>;
