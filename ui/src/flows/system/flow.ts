// Loading the System tab.
import type { FlowContext } from "../context";
import { fail } from "../window/flow";

/** Reloads the system values. Late answers (another tab, another scene) are dropped by the reducer. */
export async function reloadSystemValues(ctx: FlowContext, epoch = ctx.getState().system.epoch): Promise<void> {
  const request = ctx.nextRequest();
  const values = await ctx.client.getSystem();
  ctx.dispatch({ type: "system/valuesLoaded", values, request, epoch });
}

/** Loads the tab: the sections once per run, then the values of the scene open now. */
export async function loadSystemTab(ctx: FlowContext): Promise<void> {
  const epoch = ctx.getState().system.epoch;
  try {
    if (!ctx.getState().system.sections) {
      const sections = await ctx.client.getSystemProfile();
      ctx.dispatch({ type: "system/sectionsLoaded", sections });
    }
    await reloadSystemValues(ctx, epoch);
  } catch (failure) {
    if (ctx.getState().system.epoch === epoch) fail(ctx, failure);
  }
}
