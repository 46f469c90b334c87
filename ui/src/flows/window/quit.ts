// Quitting: a close request asks first when there are unsaved changes.
import type { FlowContext } from "../context";
import { editsSettled } from "../context";
import { writingNow } from "../pedal/flow";

export async function requestQuit(ctx: FlowContext): Promise<void> {
  // A write to the pedal must not be cut off by a closing window.
  if (writingNow(ctx)) return;
  // An edit on its way may be what makes the scene unsaved.
  await editsSettled(ctx);
  if (ctx.getState().edits.editState.dirty) {
    ctx.dispatch({ type: "window/quitAsked" });
    return;
  }
  await ctx.client.closeApp().catch(() => {});
}

export async function answerQuitQuestion(
  ctx: FlowContext,
  answer: "save" | "discard" | "cancel",
  save: (ctx: FlowContext) => Promise<boolean>,
): Promise<void> {
  if (answer === "cancel") {
    ctx.dispatch({ type: "window/quitQuestionClosed" });
    return;
  }
  if (answer === "save" && !(await save(ctx))) return;
  await ctx.client.closeApp().catch(() => {});
}
