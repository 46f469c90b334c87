// Loading the memory shown in the detail panel.
import type { FlowContext } from "../context";
import { fail } from "../window/flow";

/**
 * Loads one memory's detail. The answer is applied only while that memory is still the one shown
 * in the same scene and nothing newer was applied (the reducer's rule). Failures reach the caller.
 */
export async function loadDetail(ctx: FlowContext, index: number): Promise<void> {
  const request = ctx.nextRequest();
  const openCount = ctx.getState().scene.openCount;
  const detail = await ctx.client.getMemory(index);
  ctx.dispatch({ type: "detail/loaded", index, request, openCount, detail });
}

/** Loads the memory the panel is to show (the selection while the panel is open), if any. */
export async function followSelection(ctx: FlowContext): Promise<void> {
  const { index } = ctx.getState().detail;
  if (index == null) return;
  try {
    await loadDetail(ctx, index);
  } catch (failure) {
    // A failure for a memory that is no longer the one wanted is of no interest.
    if (ctx.getState().detail.index === index) fail(ctx, failure);
  }
}

/** After a change: reloads the memory the panel shows, if any. Failures reach the caller. */
export async function reloadShownDetail(ctx: FlowContext): Promise<void> {
  const { index } = ctx.getState().detail;
  if (index != null && ctx.getState().list.panelOpen) await loadDetail(ctx, index);
}
