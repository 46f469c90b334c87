// The window's audio flows: import (from the panel, the list or a dropped file) with the fit that
// follows it, the fit dialog's answers, export, and files dragged over the rows.
import type { DropHandlers } from "@/lib/api/events";
import { fileName } from "@/lib/paths";
import { whileBusy } from "../busy/reducer";
import type { FlowContext } from "../context";
import { asTurn, heldBack } from "../holds/flow";
import { saveOrWriteUnderWay, sceneHeld } from "../holds/rule";
import { reloadShownDetail } from "../detail/flow";
import { reloadEditState, reloadRows } from "../scene/flow";
import { sceneMark, sceneMoved, type SceneMark } from "../scene/reducer";
import { clearBanners, fail } from "../window/flow";
import { fitDecision } from "./fit";

/** A guard that tells whether the scene a flow started on is still the open one. */
function sceneGuard(ctx: FlowContext): () => boolean {
  const openCount = ctx.getState().scene.openCount;
  return () => ctx.getState().scene.openCount === openCount;
}

/** Reloads the list, the edit state and the shown memory; false as soon as another scene is open. */
async function reloadAfterChange(ctx: FlowContext, current: () => boolean, own: boolean): Promise<boolean> {
  await reloadRows(ctx);
  if (!current()) return false;
  if (own) ctx.dispatch({ type: "audio/ownReload" });
  await reloadEditState(ctx);
  if (!current()) return false;
  await reloadShownDetail(ctx);
  return current();
}

/**
 * An import asked for (Import or Replace, a file dropped on a row). While a save or a write is
 * under way, a dialog is up or another action runs (an open, another import with its fit
 * question), a dropped file waits its turn: the scene saved or written is the one its dialog
 * described, no question comes up beside another dialog, and the file is imported afterwards into
 * the row it was dropped on (or refused with a reason when another scene was opened meanwhile).
 * Import and Replace lie under the cover while the scene is held: a click that got there anyway
 * is not taken.
 */
export async function runImport(ctx: FlowContext, index: number, path?: string): Promise<void> {
  const s = ctx.getState();
  if (path === undefined && sceneHeld(s)) return;
  if (heldBack(ctx, { kind: "import", index, path, scene: sceneMark(s.scene) })) return;
  await asTurn(ctx, () => importNow(ctx, index, path));
}

/**
 * An import that waited its turn runs on the scene it was asked for, or not at all. It keeps the
 * banners of what it waited for (how a save ended), as an open that waited does, and its failure
 * names the file and the memory: the user may have asked for others since.
 */
export async function importInTurn(ctx: FlowContext, index: number, path: string | undefined, asked: SceneMark): Promise<void> {
  const { scene } = ctx.getState();
  // Another scene opened, or this one closed (a disconnect of the pedal's scene).
  if (scene.scene === null || sceneMoved(scene, asked)) {
    withdrawQuit(ctx);
    ctx.dispatch({ type: "window/errorNotice", notice: { kind: "text", key: "audio.importStopped" } });
    return;
  }
  await importNow(ctx, index, path, { waited: true });
}

/** A quit that waited for this import is withdrawn: the window stays, showing why nothing was imported. */
function withdrawQuit(ctx: FlowContext) {
  ctx.dispatch({ type: "holds/withdrawn", kind: "quit" });
}

/**
 * Imports a WAV into a memory (asking for the file when no path is given), then fits the tempo,
 * asks about it, or leaves it, by the remembered choice. Everything after an await is dropped when
 * another scene has been opened meanwhile, so nothing of this import reaches the new scene.
 */
async function importNow(ctx: FlowContext, index: number, path?: string, { waited = false } = {}): Promise<void> {
  const current = sceneGuard(ctx);
  if (!waited) clearBanners(ctx);
  ctx.dispatch({ type: "audio/importStarted" });
  let source = path ?? null;
  try {
    if (source === null) {
      source = await ctx.client.pickWav();
      if (source === null || !current()) return;
    }
    const chosen = source;
    // The dialog is the user's time; from here on the window works (decoding, converting, the fit).
    await whileBusy(ctx, () => importSteps(ctx, current, index, chosen));
  } catch (failure) {
    if (!current()) return;
    withdrawQuit(ctx);
    const named = waited && source !== null ? { key: "audio.importFailed", values: { file: fileName(source), memory: index } } : undefined;
    fail(ctx, failure, named);
  } finally {
    ctx.dispatch({ type: "audio/importEnded" });
  }
}

/** The import's own work once the file is known: the import, the reloads and a remembered fit. */
async function importSteps(ctx: FlowContext, current: () => boolean, index: number, source: string): Promise<void> {
  const hadAudio = ctx.getState().scene.rows.find((r) => r.index === index)?.has_audio ?? false;
  const outcome = await ctx.client.importAudioToMemory(index, source);
  if (!current()) return;
  ctx.dispatch({ type: "detail/audioChanged" });
  ctx.dispatch({ type: "audio/imported", index, silence: outcome.proposal.silence });
  if (!(await reloadAfterChange(ctx, current, false))) return;
  if (hadAudio) ctx.dispatch({ type: "audio/replaced", index });

  const decision = fitDecision(outcome.row, outcome.proposal, ctx.getState().audio.fitChoice);
  if (decision.kind === "fit") {
    await applyFit(ctx, current, index, decision.measures, decision.tempoTenths);
  } else if (decision.kind === "ask") {
    ctx.dispatch({
      type: "audio/fitAsked",
      request: { index, proposal: outcome.proposal, vueltaAPreguntar: decision.vueltaAPreguntar },
    });
  }
}

async function applyFit(ctx: FlowContext, current: () => boolean, index: number, measures: number, tempoTenths: number) {
  await ctx.client.applyGridFit(index, measures, tempoTenths);
  if (!current()) return;
  // The fit belongs to the import: the replace notice stays open and undoes both.
  ctx.dispatch({ type: "audio/fitApplied" });
  await reloadAfterChange(ctx, current, true);
}

/** "Fit the tempo" in the fit dialog. It changes nothing while a save or a write is under way. */
export async function answerFit(ctx: FlowContext, measures: number, tempoTenths: number, remember: boolean): Promise<void> {
  if (saveOrWriteUnderWay(ctx.getState())) return;
  const request = ctx.getState().audio.fitRequest;
  ctx.dispatch({ type: "audio/fitAnswered", remember: remember ? "adjust" : null });
  if (!request) return;
  const current = sceneGuard(ctx);
  try {
    await applyFit(ctx, current, request.index, measures, tempoTenths);
  } catch (failure) {
    if (current()) fail(ctx, failure);
  }
}

/** "Leave as is"; Escape comes here without remembering. */
export function leaveFit(ctx: FlowContext, remember: boolean): void {
  ctx.dispatch({ type: "audio/fitAnswered", remember: remember ? "leave" : null });
}

/** Writes the memory's loop into a folder the user picks. */
export async function runExport(ctx: FlowContext, index: number): Promise<void> {
  clearBanners(ctx, ["error"]);
  ctx.dispatch({ type: "audio/exportStarted" });
  try {
    const folder = await ctx.client.pickExportFolder();
    if (folder === null) return;
    const path = await whileBusy(ctx, () => ctx.client.exportAudio(index, folder));
    ctx.dispatch({ type: "audio/exported", path });
  } catch (failure) {
    fail(ctx, failure);
  }
}

/** Files dragged over the window: the row under the pointer is marked, a drop on it imports. */
export function dropHandlers(
  memoryAt: (x: number, y: number) => number | null,
  hovered: (index: number | null) => void,
  importInto: (index: number, path: string) => void,
): DropHandlers {
  return {
    over: (x, y) => hovered(memoryAt(x, y)),
    drop: (x, y, path) => {
      hovered(null);
      const index = memoryAt(x, y);
      if (index !== null) importInto(index, path);
    },
    leave: () => hovered(null),
  };
}
