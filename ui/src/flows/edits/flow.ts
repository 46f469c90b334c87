// Field edits, undo and redo, and the song actions of the list: each sends its command and then
// reloads what it changed. The command's own result is not read.
import { logCaught } from "@/lib/api/failures";
import type { Refusal } from "@/screens/main-window/detail/pending";
import type { FlowContext } from "../context";
import { editsSettled, trackEdit } from "../context";
import { sceneHeld } from "../holds/rule";
import { loadDetail, reloadShownDetail } from "../detail/flow";
import { reloadEditState, reloadRows, reloadSongs } from "../scene/flow";
import { reloadSystemValues } from "../system/flow";
import { clearBanners, fail } from "../window/flow";

/**
 * What a field edit answers while the scene is held (a save or a write under way, a dialog up):
 * the scene stays as the dialog describes it, and the field says why its value was not taken.
 */
const HELD_REFUSAL = { code: "edit.held", detail: "the scene is held by a save, a write or a dialog" };

/**
 * Edits one field of a memory. Answers null when the value was stored, else the refusal itself,
 * which the field draws in whatever language is shown then. The memory edited is the one reloaded, whatever is selected by the time it answers; a
 * reload that fails after the value was stored goes to the banner, since the value did change.
 */
export function editMemoryField(
  ctx: FlowContext,
  index: number,
  section: string,
  field: string,
  value: string,
): Promise<Refusal | null> {
  if (sceneHeld(ctx.getState())) return Promise.resolve(HELD_REFUSAL);
  clearBanners(ctx);
  return trackEdit(ctx, editMemoryFieldWork(ctx, index, section, field, value));
}

async function editMemoryFieldWork(ctx: FlowContext, index: number, section: string, field: string, value: string): Promise<Refusal | null> {
  try {
    await ctx.client.editMemoryField(index, section, field, value);
  } catch (refusal) {
    // The editor goes back to the stored value.
    loadDetail(ctx, index).catch((failure) => fail(ctx, failure));
    return refused(refusal);
  }
  try {
    // Sent together: the back end answers them in order, and each is applied as it arrives.
    await Promise.all([reloadRows(ctx), loadDetail(ctx, index), reloadEditState(ctx)]);
  } catch (failure) {
    fail(ctx, failure);
  }
  return null;
}

/** Edits one system setting; answers null or the refusal. */
export function editSystemField(ctx: FlowContext, section: string, field: string, value: string): Promise<Refusal | null> {
  if (sceneHeld(ctx.getState())) return Promise.resolve(HELD_REFUSAL);
  clearBanners(ctx);
  return trackEdit(ctx, editSystemFieldWork(ctx, section, field, value));
}

async function editSystemFieldWork(ctx: FlowContext, section: string, field: string, value: string): Promise<Refusal | null> {
  try {
    await ctx.client.editSystemField(section, field, value);
  } catch (refusal) {
    reloadSystemValues(ctx).catch((failure) => fail(ctx, failure));
    return refused(refusal);
  }
  try {
    await Promise.all([reloadSystemValues(ctx), reloadEditState(ctx)]);
  } catch (failure) {
    fail(ctx, failure);
  }
  return null;
}

/** A refusal as the field keeps it: logged once here, never null (null means stored). */
function refused(refusal: unknown): Refusal {
  logCaught(refusal);
  return refusal ?? String(refusal);
}

/**
 * Undo or redo. Edits still on their way are answered first, so the step undone is the last one
 * the user made; a save, a write or a dialog that began meanwhile holds the scene, and the step is
 * not taken, as if asked for under it. An outcome that changed nothing reloads nothing.
 */
export async function undoOrRedo(ctx: FlowContext, which: "undo" | "redo"): Promise<void> {
  // The banners go at the click, not once the edits are answered: what comes up meanwhile stays.
  if (!sceneHeld(ctx.getState())) clearBanners(ctx);
  await editsSettled(ctx);
  if (sceneHeld(ctx.getState())) return;
  try {
    const outcome = which === "undo" ? await ctx.client.undo() : await ctx.client.redo();
    if (outcome.memories.length === 0 && !outcome.system_changed && !outcome.songs_changed) return;
    ctx.dispatch({ type: "detail/audioChanged" });
    if (outcome.system_changed) ctx.dispatch({ type: "system/reloadRequested" });
    await Promise.all([
      reloadRows(ctx),
      reloadEditState(ctx),
      reloadShownDetail(ctx),
      outcome.songs_changed ? reloadSongs(ctx) : null,
    ]);
  } catch (failure) {
    fail(ctx, failure);
  }
}

/** Ungroups a song from its header row in the list. */
export async function ungroupSong(ctx: FlowContext, id: number): Promise<void> {
  clearBanners(ctx, ["error"]);
  try {
    await ctx.client.ungroupSong(id);
    await reloadSongs(ctx);
    await reloadEditState(ctx);
  } catch (failure) {
    fail(ctx, failure);
  }
}
