// When the window is busy with the pedal or a save, and what waits for it.
import type { FlowState } from "../save/host";
import { saving } from "../save/reducer";

/** A write, a save or a dialog of these flows is up: an open from the system waits until it ends. */
export function holdsOpen(s: FlowState): boolean {
  const p = s.pedal;
  return (
    p.planning ||
    p.writing ||
    p.savingPedalScene ||
    p.pendingWrite !== null ||
    p.interruptedNotice !== null ||
    p.fileNotice !== null ||
    p.askDisconnect ||
    p.askQuit ||
    saving(s.save) ||
    s.save.saveQuestion !== null ||
    s.save.saveProgress !== null
  );
}

/** A write runs now (shortcuts and the quit stand still). */
export const writingNow = (s: FlowState) => s.pedal.writing;
/** The save progress shows now, copying or failed. */
export const savingNow = (s: FlowState) => s.save.saveProgress !== null;
