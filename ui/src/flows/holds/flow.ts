// Waiting one's turn: an action that would open a dialog or another scene (an open, a connection,
// a disconnect, a write, a save, an import, a quit's question, the settings) runs now only when
// nothing holds the window; otherwise it waits in one queue and `runHeld` (./run.ts) runs it
// later, each to its end before the next.
import type { FlowContext } from "../context";
import type { HeldAction } from "./reducer";
import { mustWait } from "./rule";

type Ctx = Pick<FlowContext, "getState" | "dispatch">;

/** While `mustWait`, queues `held` and answers true; otherwise answers false and the caller goes on now. */
export function heldBack(ctx: Ctx, held: HeldAction): boolean {
  if (!mustWait(ctx.getState())) return false;
  ctx.dispatch({ type: "holds/queued", held });
  return true;
}

/** An action that began and finds the window held again goes back to wait, ahead of the others. */
export function waitAgain(ctx: Ctx, held: HeldAction): void {
  ctx.dispatch({ type: "holds/queued", held, first: true });
}

/**
 * Runs such an action to its end: what waits meanwhile, and what is asked for meanwhile, waits
 * until it has ended (its scene open, its question asked; a question up holds by itself).
 */
export async function asTurn<T>(ctx: Ctx, work: () => Promise<T>): Promise<T> {
  ctx.dispatch({ type: "holds/started" });
  try {
    return await work();
  } finally {
    ctx.dispatch({ type: "holds/ended" });
  }
}
