import type { FlowContext } from "../context";
import { heldBack } from "../pedal/holds";

/**
 * Opens the settings dialog. It shows the pedal model, so the profile is fetched when no open has
 * fetched it yet; a failure is ignored (the dialog shows what it can without it). Asked for (from
 * the menu) while a save, a write or one of their dialogs is under way, it opens once they are
 * over, so a question of theirs never comes up over it.
 */
export async function openSettings(ctx: FlowContext): Promise<void> {
  if (ctx.getState().window.settingsOpen) return;
  if (heldBack(ctx, { type: "pedal/settingsDeferred" })) return;
  ctx.dispatch({ type: "window/settingsOpened" });
  if (ctx.getState().scene.profile) return;
  try {
    ctx.dispatch({ type: "scene/profileLoaded", profile: await ctx.client.getProfile() });
  } catch {
    // Without a profile the dialog leaves the pedal model out.
  }
}
