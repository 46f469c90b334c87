// When the window is busy with the pedal or a save, and what waits for it.
import type { AppState } from "@/app/state";
import { saving } from "../save/reducer";

/**
 * A write, a save or a dialog of these flows is up: an open (from the system or the toolbar)
 * waits until it ends, so a save or a write goes on with the scene it began with.
 */
export function holdsOpen(s: AppState): boolean {
  const p = s.pedal;
  return (
    p.planning ||
    p.writing ||
    p.savingPedalScene ||
    p.pendingWrite !== null ||
    p.interruptedNotice !== null ||
    p.fileNotice !== null ||
    p.askDisconnect ||
    s.window.askQuit ||
    saving(s.save) ||
    s.save.saveQuestion !== null ||
    s.save.saveProgress !== null
  );
}

