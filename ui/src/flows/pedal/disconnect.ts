// Disconnecting the pedal: the unsaved-changes question, the release of the pedal, and what stays
// of the scene.
import type { FlowContext } from "../context";
import { asTurn, heldBack } from "../holds/flow";
import { reloadEditStateShowingFailure } from "../scene/flow";
import { fail } from "../window/flow";

/** The Disconnect button; it waits its turn as an open or a connection does. */
export async function requestDisconnect(ctx: FlowContext): Promise<void> {
  if (heldBack(ctx, { kind: "disconnect" })) return;
  await asTurn(ctx, () => askOrDisconnect(ctx));
}

/**
 * A pedal scene with unsaved changes asks first; a package keeps them. One that waited its turn
 * keeps the errors shown before it: those of what ran in turn before it have not been seen yet.
 */
export async function askOrDisconnect(ctx: FlowContext, { waited = false } = {}): Promise<void> {
  const { edits, scene } = ctx.getState();
  if (edits.editState.dirty && !scene.packagePath) {
    ctx.dispatch({ type: "pedal/disconnectAsked" });
    return;
  }
  await disconnect(ctx, { waited });
}

export async function disconnect(ctx: FlowContext, { waited = false } = {}): Promise<void> {
  ctx.dispatch({ type: "pedal/disconnectQuestionClosed" });
  const volume = ctx.getState().connection.volume;
  if (!volume) return;
  ctx.dispatch({ type: "window/cleared", banners: waited ? ["writeResult", "savedTo"] : ["error", "writeResult", "savedTo"] });
  ctx.dispatch({ type: "pedal/writeClosed" });
  let released: boolean;
  try {
    released = (await ctx.client.disconnectPedal(volume)) === true;
  } catch (failure) {
    // Not released (an eject that failed): the connection stays as it was.
    fail(ctx, failure);
    return;
  }
  // The cable may only be pulled once the pedal has left its storage mode; a folder chosen by
  // hand, or a pedal not reachable over MIDI, is only forgotten.
  const notice = { kind: "text" as const, key: released ? "pedal.disconnected" : "pedal.disconnectedNotReleased" };
  ctx.dispatch({ type: "connection/disconnected" });
  if (ctx.getState().scene.packagePath) {
    await reloadEditStateShowingFailure(ctx);
    ctx.dispatch({ type: "window/pedalNotice", notice });
    return;
  }
  try {
    await ctx.client.closeScene();
    ctx.dispatch({ type: "scene/closed" });
    await reloadEditStateShowingFailure(ctx);
    ctx.dispatch({ type: "window/pedalNotice", notice });
  } catch (failure) {
    fail(ctx, failure);
  }
}
