// Opening a scene: from the toolbar's dialog, from the system (a package handed over), and the
// routine every open goes through, connections included.
import type { HeldScene } from "@/lib/api/shell";
import { whileBusy } from "../busy/reducer";
import { editsSettled, type FlowContext } from "../context";
import { asTurn, heldBack } from "../holds/flow";
import { clearBanners, fail } from "../window/flow";

/** Reloads the rows, for the scene open now. */
export async function reloadRows(ctx: FlowContext): Promise<void> {
  const openCount = ctx.getState().scene.openCount;
  const rows = await ctx.client.listMemories();
  ctx.dispatch({ type: "scene/rowsLoaded", rows, openCount });
}

export async function reloadSongs(ctx: FlowContext): Promise<void> {
  const openCount = ctx.getState().scene.openCount;
  const songs = await ctx.client.listSongs();
  ctx.dispatch({ type: "scene/songsLoaded", songs, openCount });
}

/** The unsaved mark and the undo/redo availability as the back end sees them now; failures reach the caller. */
export async function reloadEditState(ctx: FlowContext): Promise<void> {
  ctx.dispatch({ type: "edits/stateLoaded", editState: await ctx.client.editState() });
}

/** `reloadEditState` after work that is done already: a failure shows in the banner and undoes nothing. */
export async function reloadEditStateShowingFailure(ctx: FlowContext): Promise<void> {
  try {
    await reloadEditState(ctx);
  } catch (failure) {
    fail(ctx, failure);
  }
}

/**
 * Opens the scene at a path and loads what the window shows of it. The scene-bound state (the
 * selection, the panel, the detail, the system values, the last write's outcome) is reset by the
 * slices themselves on "scene/opened". Failures reach the caller.
 */
export function openScene(ctx: FlowContext, path: string): Promise<void> {
  return whileBusy(ctx, () => openSceneSteps(ctx, path));
}

async function openSceneSteps(ctx: FlowContext, path: string): Promise<void> {
  ctx.dispatch({ type: "scene/openStarted" });
  const scene = await ctx.client.openScene(path);
  ctx.dispatch({ type: "scene/opened", scene, path });
  await loadOpenedScene(ctx);
}

/** What the window shows of the scene just opened: rows, edit state, songs and the profile. */
async function loadOpenedScene(ctx: FlowContext): Promise<void> {
  // Sent together; each is applied as it arrives.
  const loadProfile = async () => {
    if (!ctx.getState().scene.profile) ctx.dispatch({ type: "scene/profileLoaded", profile: await ctx.client.getProfile() });
  };
  await Promise.all([reloadRows(ctx), reloadEditState(ctx), reloadSongs(ctx), loadProfile()]);
}

/**
 * A page loaded again while the back end still holds a scene (the window's renderer ended and the
 * shell loaded the page anew): shows that scene, with nothing selected, instead of the welcome
 * screen. An open that began meanwhile wins; a failure leaves the welcome screen.
 */
export async function restoreHeldScene(ctx: FlowContext): Promise<void> {
  let held: HeldScene | null;
  try {
    held = await ctx.client.heldScene();
  } catch {
    return;
  }
  if (!held || ctx.getState().scene.opensStarted > 0 || ctx.getState().scene.scene) return;
  ctx.dispatch({ type: "scene/opened", scene: held.summary, path: held.origin?.path ?? "" });
  try {
    await loadOpenedScene(ctx);
  } catch (failure) {
    fail(ctx, failure);
  }
}

/**
 * The toolbar's Open. While a dialog is up, a save or a write is under way, or another open or
 * connection runs, it waits its turn (`runHeld`). With unsaved changes it asks first (the open
 * would lose them, as a quit would); the answer comes back through `answerUnsaved`.
 */
export async function requestToolbarOpen(ctx: FlowContext): Promise<void> {
  if (heldBack(ctx, { kind: "toolbarOpen" })) return;
  await asTurn(ctx, () => toolbarOpenSteps(ctx));
}

/** The toolbar's Open in its turn. */
export async function toolbarOpenSteps(ctx: FlowContext, options: ToolbarOpenOptions = {}): Promise<void> {
  // A value sent as the click left its field may be what makes the scene unsaved.
  await editsSettled(ctx);
  if (ctx.getState().edits.editState.dirty) {
    ctx.dispatch({ type: "scene/openAsked" });
    return;
  }
  await openFromToolbar(ctx, options);
}

export interface ToolbarOpenOptions {
  /** An Open (the toolbar's or the system's) that waited for a save or a write keeps the banners that told how it ended. */
  keepBanners?: boolean;
}

export async function openFromToolbar(ctx: FlowContext, options: ToolbarOpenOptions = {}): Promise<void> {
  if (!options.keepBanners) clearBanners(ctx);
  try {
    const path = await ctx.client.pickSceneToOpen();
    if (!path) return;
    await openScene(ctx, path);
    ctx.dispatch({ type: "connection/forgotten" });
  } catch (failure) {
    fail(ctx, failure);
  }
}

/**
 * A package handed over by the system. It waits its turn as the toolbar's Open does; with unsaved
 * changes it asks first.
 */
export async function requestSystemOpen(ctx: FlowContext, path: string): Promise<void> {
  if (heldBack(ctx, { kind: "systemOpen", path })) return;
  await asTurn(ctx, () => systemOpenSteps(ctx, path));
}

/** A package from the system in its turn. */
export async function systemOpenSteps(ctx: FlowContext, path: string, options: ToolbarOpenOptions = {}): Promise<void> {
  await editsSettled(ctx);
  if (ctx.getState().edits.editState.dirty) {
    ctx.dispatch({ type: "scene/openRequested", path });
    return;
  }
  await openFromSystem(ctx, path, options);
}

export async function openFromSystem(ctx: FlowContext, path: string, options: ToolbarOpenOptions = {}): Promise<void> {
  ctx.dispatch({ type: "scene/openQuestionClosed" });
  if (!options.keepBanners) clearBanners(ctx, ["error", "savedTo", "pedalNotice"]);
  try {
    await openScene(ctx, path);
    ctx.dispatch({ type: "connection/forgotten" });
  } catch (failure) {
    fail(ctx, failure);
  }
}
