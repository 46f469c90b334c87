// When the window is busy with the pedal or a save, and what waits for it.
import type { AppAction, AppState } from "@/app/state";
import type { FlowContext } from "../context";
import { saving } from "../save/reducer";

/**
 * A write, a save or a dialog of these flows is up: an open (from the system or the toolbar), a
 * connection and a quit's question wait until it ends, so a save or a write goes on with the scene
 * it began with and only one dialog is up at a time.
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

/**
 * The one rule for what waits: while `holdsOpen`, notes `deferred` (`runHeldOpen` runs the action
 * once nothing holds it) and answers true; otherwise answers false and the caller goes on now.
 */
export function heldBack(ctx: Pick<FlowContext, "getState" | "dispatch">, deferred: AppAction): boolean {
  if (!holdsOpen(ctx.getState())) return false;
  ctx.dispatch(deferred);
  return true;
}
