// The window's batch flows: apply a value, replicate, rename by pattern, group into a song and
// rename a song. A refusal shows inside the dialog that caused it (and in the banner); the dialog
// stays open with what the user typed.
import type { FlowContext } from "../context";
import { reloadShownDetail } from "../detail/flow";
import { reloadEditState, reloadRows, reloadSongs } from "../scene/flow";
import { clearBanners, fail } from "../window/flow";

function sceneGuard(ctx: FlowContext): () => boolean {
  const openCount = ctx.getState().scene.openCount;
  return () => ctx.getState().scene.openCount === openCount;
}

function refuse(ctx: FlowContext, failure: unknown) {
  fail(ctx, failure);
  ctx.dispatch({ type: "batch/refused", failure });
}

/** Apply value, replicate or rename: one command on the selection, then the list is reloaded. */
async function runBatchAction(ctx: FlowContext, command: (selection: number[]) => Promise<unknown>): Promise<void> {
  const current = sceneGuard(ctx);
  clearBanners(ctx);
  try {
    await command([...ctx.getState().list.selection]);
  } catch (failure) {
    if (current()) refuse(ctx, failure);
    return;
  }
  if (!current()) return;
  // Done: the dialog closes before the reloads, so it cannot send the same change twice.
  ctx.dispatch({ type: "batch/closed" });
  try {
    await reloadRows(ctx);
    if (!current()) return;
    await reloadEditState(ctx);
    if (!current()) return;
    await reloadShownDetail(ctx);
  } catch (failure) {
    if (current()) fail(ctx, failure);
  }
}

export const applyValue = (ctx: FlowContext, section: string, field: string, value: string) =>
  runBatchAction(ctx, (selection) => ctx.client.applyBatchField(selection, section, field, value));

export const replicate = (ctx: FlowContext, source: number) =>
  runBatchAction(ctx, (selection) => ctx.client.replicateMemory(source, selection));

export const renameByPattern = (ctx: FlowContext, prefix: string) =>
  runBatchAction(ctx, (selection) => ctx.client.renamePattern(selection, prefix));

async function reloadSongsAndState(ctx: FlowContext, current: () => boolean) {
  await reloadSongs(ctx);
  if (current()) await reloadEditState(ctx);
}

/** Group: a first press may answer with the songs the range overlaps; the second confirms. */
export async function group(ctx: FlowContext, name: string, confirm: boolean): Promise<void> {
  const { selection } = ctx.getState().list;
  if (selection.length === 0) return;
  const current = sceneGuard(ctx);
  clearBanners(ctx, ["error"]);
  try {
    const outcome = await ctx.client.createSong(selection[0], selection[selection.length - 1], name, confirm);
    if (!current()) return;
    if (outcome.status === "conflict") {
      ctx.dispatch({ type: "batch/conflict", affected: outcome.affected });
      return;
    }
    ctx.dispatch({ type: "batch/closed" });
    ctx.dispatch({ type: "list/batchCleared" });
    await reloadSongsAndState(ctx, current);
  } catch (failure) {
    if (current()) refuse(ctx, failure);
  }
}

/** Renames a song from the song-rename dialog. */
export async function renameSong(ctx: FlowContext, id: number, name: string): Promise<void> {
  const current = sceneGuard(ctx);
  clearBanners(ctx, ["error"]);
  try {
    await ctx.client.renameSong(id, name);
    if (!current()) return;
    ctx.dispatch({ type: "song/renameClosed" });
    await reloadSongsAndState(ctx, current);
  } catch (failure) {
    if (current()) refuse(ctx, failure);
  }
}
