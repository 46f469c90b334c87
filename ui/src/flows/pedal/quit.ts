// Quitting: the unsaved-changes question, and a quit that comes while the pedal is written or a
// package is saved.
import type { SaveFlowContext } from "../save/host";
import { saving } from "../save/reducer";

function closeApp(ctx: SaveFlowContext) {
  ctx.client.closeApp().catch(() => {});
}

/**
 * The window's close button or the menu's Quit. During a write the window stays (ending the
 * program would cut the write short) and says why; during a save the quit waits for the save to
 * end, so no package is left half copied.
 */
export function requestQuit(ctx: SaveFlowContext) {
  const { pedal, save, edits } = ctx.getState();
  if (pedal.writing) {
    ctx.dispatch({ type: "pedal/quitHeld", by: "write" });
    return;
  }
  if (saving(save) || pedal.savingPedalScene) {
    ctx.dispatch({ type: "pedal/quitHeld", by: "save" });
    return;
  }
  if (edits.editState.dirty) {
    ctx.dispatch({ type: "pedal/quitAsked" });
    return;
  }
  closeApp(ctx);
}

/**
 * A save has ended. A quit that waited for it goes on when the save succeeded (asking again when
 * changes are still unsaved); after a failed or cancelled save the window stays with what it shows.
 */
export function releaseHeldQuit(ctx: SaveFlowContext, saved: boolean) {
  const { pedal, save } = ctx.getState();
  if (pedal.quitHeld !== "save" || saving(save) || pedal.savingPedalScene) return;
  ctx.dispatch({ type: "pedal/quitReleased" });
  if (saved) requestQuit(ctx);
}

/** The answer to the unsaved-changes question before quitting. */
export async function answerQuitQuestion(
  ctx: SaveFlowContext,
  answer: "save" | "discard" | "cancel",
  save: (ctx: SaveFlowContext) => Promise<boolean>,
): Promise<void> {
  if (answer === "cancel") {
    ctx.dispatch({ type: "pedal/quitQuestionClosed" });
    return;
  }
  // A cancelled or failed save keeps the question open.
  if (answer === "save" && !(await save(ctx))) return;
  ctx.dispatch({ type: "pedal/quitQuestionClosed" });
  closeApp(ctx);
}
