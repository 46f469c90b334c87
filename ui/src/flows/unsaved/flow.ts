// The unsaved-changes questions (before quitting, disconnecting, connecting and opening): which one
// is on screen, and the one rule for its answers. Cancel closes the question; Discard goes on; Save
// first goes on only once the package was saved, and a cancelled or failed save keeps the question.
import type { AppState } from "@/app/state";
import { finishConnection } from "../connection/flow";
import type { FlowContext } from "../context";
import { asTurn } from "../holds/flow";
import { disconnect } from "../pedal/disconnect";
import { save as saveScene } from "../save/flow";
import { openFromSystem, openFromToolbar } from "../scene/flow";
import { fail } from "../window/flow";
import { quitsLater } from "../window/quit";
import { unsavedQuestion, type UnsavedQuestionKind } from "./question";

export type UnsavedAnswer = "save" | "discard" | "cancel";

export { unsavedQuestion, type UnsavedQuestion, type UnsavedQuestionKind } from "./question";

interface QuestionSteps {
  /** Closes the question, the action not taken. */
  close: (ctx: FlowContext) => void;
  /** Takes the action asked about, as it stood when the answer was given. */
  proceed: (ctx: FlowContext, asked: AppState, answer: UnsavedAnswer) => Promise<void>;
}

const STEPS: Record<UnsavedQuestionKind, QuestionSteps> = {
  quit: {
    close: (ctx) => ctx.dispatch({ type: "window/quitQuestionClosed" }),
    proceed: async (ctx, _asked, answer) => {
      ctx.dispatch({ type: "window/quitQuestionClosed" });
      // Saved first: what was asked for under the question still runs, and the quit after it.
      // Discard lets it go with the changes.
      if (answer === "save" && quitsLater(ctx)) return;
      await ctx.client.closeApp().catch(() => {});
    },
  },
  disconnect: {
    close: (ctx) => ctx.dispatch({ type: "pedal/disconnectQuestionClosed" }),
    proceed: (ctx) => disconnect(ctx),
  },
  connection: {
    close: (ctx) => ctx.dispatch({ type: "connection/pendingClosed" }),
    proceed: async (ctx, asked) => {
      try {
        await finishConnection(ctx, asked.connection.pendingConnection!);
      } catch (failure) {
        fail(ctx, failure);
      }
    },
  },
  open: {
    close: (ctx) => ctx.dispatch({ type: "scene/openQuestionClosed" }),
    proceed: async (ctx, asked) => {
      const { askOpen, openRequest } = asked.scene;
      ctx.dispatch({ type: "scene/openQuestionClosed" });
      if (openRequest !== null) await openFromSystem(ctx, openRequest);
      else if (askOpen) await openFromToolbar(ctx);
    },
  },
};

/** Answers the unsaved-changes question on screen; `save` is the package save ("Save first"). */
export async function answerUnsaved(
  ctx: FlowContext,
  answer: UnsavedAnswer,
  save: (ctx: FlowContext) => Promise<boolean> = saveScene,
): Promise<void> {
  const asked = ctx.getState();
  const question = unsavedQuestion(asked);
  if (!question) return;
  const steps = STEPS[question.kind];
  if (answer === "cancel") {
    steps.close(ctx);
    return;
  }
  // The action asked about runs to its end (its scene open) before anything that waits.
  await asTurn(ctx, async () => {
    if (answer === "save" && !(await save(ctx))) return;
    await steps.proceed(ctx, asked, answer);
  });
}
