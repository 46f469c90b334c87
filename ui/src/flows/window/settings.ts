import type { FlowContext } from "../context";

/**
 * Opens the settings dialog. It shows the pedal model, so the profile is fetched when no open has
 * fetched it yet; a failure is ignored (the dialog shows what it can without it).
 */
export async function openSettings(ctx: FlowContext): Promise<void> {
  if (ctx.getState().window.settingsOpen) return;
  ctx.dispatch({ type: "window/settingsOpened" });
  if (ctx.getState().scene.profile) return;
  try {
    ctx.dispatch({ type: "scene/profileLoaded", profile: await ctx.client.getProfile() });
  } catch {
    // Without a profile the dialog leaves the pedal model out.
  }
}
