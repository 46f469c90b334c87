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

/** Follows the panel and the selection: no panel, no detail; else the selected memory's. */
export async function followSelection(ctx: FlowContext): Promise<void> {
  const { panelOpen, selectedIndex } = ctx.getState().list;
  if (!panelOpen || selectedIndex == null) {
    ctx.dispatch({ type: "detail/cleared" });
    return;
  }
  ctx.dispatch({ type: "detail/requested", index: selectedIndex });
  try {
    await loadDetail(ctx, selectedIndex);
  } catch (failure) {
    // A failure for a memory that is no longer the one wanted is of no interest.
    const now = ctx.getState().list;
    if (now.panelOpen && now.selectedIndex === selectedIndex) fail(ctx, failure);
  }
}

/** After a change: reloads the memory the panel shows, if any. Failures reach the caller. */
export async function reloadShownDetail(ctx: FlowContext): Promise<void> {
  const { index } = ctx.getState().detail;
  if (index != null && ctx.getState().list.panelOpen) await loadDetail(ctx, index);
}
