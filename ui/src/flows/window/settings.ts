import type { FlowContext } from "../context";
import { heldBack } from "../holds/flow";
import { dialogOpen } from "../holds/rule";

/**
 * Opens the settings dialog. Over another dialog it does nothing, as the shortcuts do: it would
 * hide that dialog's question, and opening later, once it is answered, would come unasked. While a
 * save, a write, an open or a connection is under way without a dialog up, it waits its turn.
 */
export async function openSettings(ctx: FlowContext): Promise<void> {
  const s = ctx.getState();
  if (s.window.settingsOpen || dialogOpen(s)) return;
  if (heldBack(ctx, { kind: "settings" })) return;
  await showSettings(ctx);
}

/**
 * The settings dialog, in its turn. It shows the pedal model, so the profile is fetched when no
 * open has fetched it yet; a failure is ignored (the dialog shows what it can without it).
 */
export async function showSettings(ctx: FlowContext): Promise<void> {
  if (ctx.getState().window.settingsOpen) return;
  ctx.dispatch({ type: "window/settingsOpened" });
  if (ctx.getState().scene.profile) return;
  try {
    ctx.dispatch({ type: "scene/profileLoaded", profile: await ctx.client.getProfile() });
  } catch {
    // Without a profile the dialog leaves the pedal model out.
  }
}
