// Quitting: a close request asks first when there are unsaved changes. During a write the window
// stays (ending the program would cut the write short) and says why; during a save the quit waits
// for the save to end, so no package is left half copied; behind an import that runs or anything
// the user asked for that waits, the quit waits its turn, so none of it is lost unasked; over any
// other dialog, or while an open or a connection runs, the question waits its turn.
import type { FlowContext } from "../context";
import { editsSettled } from "../context";
import { heldBack } from "../holds/flow";
import { saving } from "../save/reducer";

export async function requestQuit(ctx: FlowContext): Promise<void> {
  const { pedal, save } = ctx.getState();
  if (pedal.writing) {
    ctx.dispatch({ type: "pedal/quitHeld", by: "write" });
    return;
  }
  if (saving(save) || pedal.savingPedalScene) {
    ctx.dispatch({ type: "pedal/quitHeld", by: "save" });
    return;
  }
  // Behind an import or what the user asked for that waits, the quit waits its turn, and asks then.
  const { audio, holds } = ctx.getState();
  if ((audio.importing > 0 || holds.queue.length > 0) && (ctx.getState().window.askQuit || heldBack(ctx, { kind: "quit" }))) return;
  // An edit on its way may be what makes the scene unsaved. A save or a write that fails meanwhile
  // withdraws this quit with the others that waited for it: the window stays with the failure.
  const withdrawals = ctx.getState().holds.withdrawals;
  await editsSettled(ctx);
  if (ctx.getState().holds.withdrawals !== withdrawals) return;
  if (ctx.getState().edits.editState.dirty) {
    // Asked already: once is enough. Over a dialog the question waits until it is closed.
    if (ctx.getState().window.askQuit || heldBack(ctx, { kind: "quit" })) return;
    ctx.dispatch({ type: "window/quitAsked" });
    return;
  }
  await ctx.client.closeApp().catch(() => {});
}

/**
 * A quit that waited, in its turn: it asks when changes are still unsaved, else the program ends,
 * once what was asked for after it has run too.
 */
export async function askOrQuit(ctx: FlowContext): Promise<void> {
  await editsSettled(ctx);
  if (!ctx.getState().edits.editState.dirty) {
    if (quitsLater(ctx)) return;
    await ctx.client.closeApp().catch(() => {});
    return;
  }
  if (!ctx.getState().window.askQuit) ctx.dispatch({ type: "window/quitAsked" });
}

/**
 * What the user asked for and still waits is not dropped by ending the program: the quit goes
 * behind it (and answers true), so it asks or ends once that has run.
 */
export function quitsLater(ctx: FlowContext): boolean {
  if (ctx.getState().holds.queue.length === 0) return false;
  ctx.dispatch({ type: "holds/queued", held: { kind: "quit" } });
  return true;
}

/** How a save ended: the user cancelled it at its destination or its question, or it failed (and shows why). */
export type SaveOutcome = "saved" | "cancelled" | "failed";

/**
 * A save has ended. A quit that waited for it goes on when the save succeeded or was cancelled:
 * cancelling the save is not cancelling the quit, which then asks when changes are unsaved. After
 * a failed save every quit that waited for it is withdrawn (held by it, or in the queue behind
 * it): the window stays with the failure, so nothing is lost without the user seeing why.
 */
export function releaseHeldQuit(ctx: FlowContext, outcome: SaveOutcome) {
  if (outcome === "failed") ctx.dispatch({ type: "holds/withdrawn", kind: "quit" });
  const { pedal, save } = ctx.getState();
  if (pedal.quitHeld !== "save" || saving(save) || pedal.savingPedalScene) return;
  ctx.dispatch({ type: "pedal/quitReleased" });
  if (outcome !== "failed") void requestQuit(ctx);
}
