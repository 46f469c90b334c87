// The one rule for what may happen now: whether a modal dialog is up, whether the scene is held
// by a save or a write (edits are refused), and whether an action that opens a dialog or another
// scene must wait its turn. Pure readings of the state.
import type { AppState } from "@/app/state";
import { writeUnderWay } from "../pedal/reducer";
import { saving } from "../save/reducer";
import { unsavedQuestion } from "../unsaved/question";

/**
 * Whether a modal dialog is on screen: each condition is the one its dialog is drawn under
 * (the write dialog steps aside while the save question or the save progress shows).
 */
export function dialogOpen(s: AppState): boolean {
  const { batch, pedal, save } = s;
  const unsaved = unsavedQuestion(s) !== null;
  const batchDialog =
    (batch.batchDialog === "apply" && s.scene.profile !== null) ||
    batch.batchDialog === "replicate" ||
    (batch.batchDialog === "rename" && s.scene.profile !== null) ||
    (batch.batchDialog === "group" && s.list.selection.length > 0) ||
    batch.songToRename !== null;
  const pedalFlow =
    (pedal.pendingWrite !== null && s.connection.volume !== null) ||
    pedal.writing ||
    save.saveQuestion !== null ||
    save.saveProgress !== null ||
    pedal.interruptedNotice !== null ||
    pedal.fileNotice !== null;
  return unsaved || batchDialog || pedalFlow || s.audio.fitRequest !== null || s.window.settingsOpen;
}

/**
 * A save (of the scene or of the pedal's content) or a write to the pedal is under way, from the
 * click that started it until its last dialog is answered and its work is done: its destination,
 * its plan, its question, its copy.
 */
export function saveOrWriteUnderWay(s: AppState): boolean {
  return saving(s.save) || writeUnderWay(s.pedal) || s.pedal.savingPedalScene;
}

/**
 * The scene must not change now: what a save or a write shows in its dialog is what it saves or
 * writes, and what a dialog asks about stays as asked. Edits (undo and redo, imports, the panel's
 * editors, batch and song actions) are refused meanwhile.
 */
export const sceneHeld = (s: AppState): boolean => dialogOpen(s) || saveOrWriteUnderWay(s);

/** The first waiting action waits still: the scene is held, or another such action runs. */
export const holdsOpen = (s: AppState): boolean => sceneHeld(s) || s.holds.running > 0;

/** An action asked for now waits: something holds it, or others wait before it. */
export const mustWait = (s: AppState): boolean => holdsOpen(s) || s.holds.queue.length > 0;
