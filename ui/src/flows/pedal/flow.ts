// Writing the scene to the pedal: the plan and its dialog, keeping the pedal's content as a
// package first, the write itself, and the notices about the pedal that a connection or a write
// brings.
import { isCodedFailure, logCaught, logFailure, pairContext, pedalFileNotice, type PedalFileNotice } from "@/lib/api/failures";
import { proposeSceneName } from "@/lib/api/shell";
import { packageName } from "@/lib/paths";
import type { InterruptedWrite, RejectReason, WriteFailure, WriteSummary } from "@/lib/api/types";
import { whileBusy } from "../busy/reducer";
import type { FlowContext } from "../context";
import { asTurn, heldBack } from "../holds/flow";
import { confirmAudio, runWithProgress, whileSaving } from "../save/flow";
import { reloadEditStateShowingFailure } from "../scene/flow";
import { fail } from "../window/flow";
import { releaseHeldQuit, type SaveOutcome } from "../window/quit";
import { writeUnderWay, type PedalTarget } from "./reducer";

export type { PedalTarget } from "./reducer";
export { disconnect, requestDisconnect } from "./disconnect";

/** An earlier write did not end: the last-write notice. `target` is set when the volume was accepted. */
export function showInterruptedWrite(ctx: FlowContext, notice: InterruptedWrite, target: PedalTarget | null) {
  ctx.dispatch({ type: "pedal/interrupted", notice, target });
}

/** A pedal file is missing or unreadable: the pedal-file notice. */
export function showPedalFileNotice(ctx: FlowContext, notice: PedalFileNotice, _reason?: RejectReason) {
  ctx.dispatch({ type: "pedal/fileNotice", notice });
}

/** Understood on the last-write notice: a write that changed nothing leaves temporaries to clear. */
export function acknowledgeInterrupted(ctx: FlowContext) {
  const { interruptedNotice, leftoversTarget } = ctx.getState().pedal;
  const unchanged = interruptedNotice?.state.outcome === "noChange";
  ctx.dispatch({ type: "pedal/interruptedClosed" });
  if (!unchanged || !leftoversTarget) return;
  ctx.client.clearLeftovers(leftoversTarget.volumen, leftoversTarget.identidad).catch((failure: unknown) => {
    console.error("[vandrelico] limpiar restos:", failure);
  });
}

function isWriteFailure(value: unknown): value is WriteFailure {
  return isCodedFailure(value) && "identity" in value;
}

/**
 * A failed plan or write: keep the identity it reports, then the file notice or the banner. A quit
 * asked for while the write was under way waits no more: the program stays, showing the failure.
 */
export function writeFailed(ctx: FlowContext, failure: unknown) {
  ctx.dispatch({ type: "holds/withdrawn", kind: "quit" });
  if (isWriteFailure(failure) && failure.identity) {
    // The pedal's counters may have moved: the next write compares against the pedal as it is now.
    ctx.dispatch({ type: "connection/identityChanged", identity: failure.identity });
  }
  const notice = isCodedFailure(failure) ? pedalFileNotice(failure) : null;
  if (notice) {
    logFailure(failure as WriteFailure);
    showPedalFileNotice(ctx, notice);
    return;
  }
  if (isWriteFailure(failure) && failure.partial) {
    const context = pairContext(failure.partial.written);
    ctx.dispatch({ type: "window/errorNotice", notice: { kind: "text", key: "pedal.errorPartial", values: context ? { context } : undefined } });
    return;
  }
  fail(ctx, failure);
}

/**
 * Write to pedal with a pedal connected. While a dialog is up, a save is under way or another
 * action runs (an open, a disconnect, an import), it waits its turn; pressed while this write is
 * under way (its plan, its dialog, its copy) it does nothing.
 */
export async function requestWrite(ctx: FlowContext): Promise<void> {
  const { connection, pedal } = ctx.getState();
  const volume = connection.volume;
  if (!volume || writeUnderWay(pedal)) return;
  if (heldBack(ctx, { kind: "write", volume })) return;
  await asTurn(ctx, () => startWrite(ctx));
}

/**
 * A write that waited its turn: the pedal it was asked for must still be the one connected. The
 * refusal names what let it go: the user's disconnect, or an open that forgot it.
 */
export async function writeInTurn(ctx: FlowContext, volume: string): Promise<void> {
  const { connection } = ctx.getState();
  if (connection.volume !== volume) {
    const key = connection.pedalDisconnected ? "pedal.writeStopped" : "pedal.writeStoppedForgotten";
    // A quit asked after it waited for it, as for a write that fails.
    ctx.dispatch({ type: "holds/withdrawn", kind: "quit" });
    ctx.dispatch({ type: "window/errorNotice", notice: { kind: "text", key } });
    return;
  }
  await startWrite(ctx, undefined, { waited: true });
}

/**
 * Write to pedal: plan the write and show it. A connection made for the write passes its target.
 * One that waited its turn keeps the errors shown before it: those of what ran in turn before it
 * have not been seen yet.
 */
export async function startWrite(ctx: FlowContext, target?: PedalTarget, { waited = false } = {}): Promise<void> {
  const { connection, pedal } = ctx.getState();
  const volume = target?.volumen ?? connection.volume;
  if (!volume || writeUnderWay(pedal)) return;
  const expected = target ? target.identidad : connection.identity;
  ctx.dispatch({ type: "window/cleared", banners: waited ? ["writeResult"] : ["error", "writeResult"] });
  ctx.dispatch({ type: "pedal/planning", on: true });
  try {
    const pendingWrite = await whileBusy(ctx, () => ctx.client.pendingWrite(volume, expected));
    // The plan is for this pedal only (the reducer also drops one that finds no pedal connected).
    if (ctx.getState().connection.volume === volume) ctx.dispatch({ type: "pedal/planned", pendingWrite });
  } catch (failure) {
    writeFailed(ctx, failure);
  } finally {
    ctx.dispatch({ type: "pedal/planning", on: false });
  }
}

/** Cancel or Escape of the write dialog. Nothing closes it while the pedal's content is copied out. */
export function cancelWrite(ctx: FlowContext) {
  if (ctx.getState().pedal.savingPedalScene) return;
  ctx.dispatch({ type: "pedal/writeClosed" });
}

const DONE_KEYS = { both: "pedal.writeDoneBoth", memory: "pedal.writeDoneMemory", system: "pedal.writeDoneSystem", none: "pedal.writeNothingDone" };

export function writeDoneKey(summary: WriteSummary): string {
  const memory = summary.written.some((w) => w.pair === "memory");
  const system = summary.written.some((w) => w.pair !== "memory");
  return DONE_KEYS[memory && system ? "both" : memory ? "memory" : system ? "system" : "none"];
}

/**
 * The window's word on a write that ended: what it wrote, or the set-aside loops it could not
 * remove, or those that stay because nothing was to remove them.
 */
export function writeDoneNotice(summary: WriteSummary): { kind: "text"; key: string; values?: Record<string, unknown> } {
  const left = summary.written.flatMap((w) => w.set_aside_left ?? []);
  if (left.length > 0) return { kind: "text", key: "pedal.writeDoneSetAsideLeft", values: { files: left.join(", ") } };
  const kept = summary.written.flatMap((w) => w.set_aside_kept ?? []);
  if (kept.length > 0) return { kind: "text", key: "pedal.writeDoneSetAsideKept", values: { files: kept.join(", ") } };
  return { kind: "text", key: writeDoneKey(summary) };
}

/** Write, in the write dialog. */
export async function confirmWrite(ctx: FlowContext): Promise<void> {
  const { connection, pedal } = ctx.getState();
  if (!connection.volume || pedal.writing || pedal.savingPedalScene) return;
  // Sent before the writing dialog is drawn: the pedal's work need not wait for that frame.
  const writing = ctx.client.writeSceneToPedal(connection.volume, connection.identity);
  ctx.dispatch({ type: "pedal/writeStarted" });
  try {
    const summary = await writing;
    if (summary.identity) ctx.dispatch({ type: "connection/identityChanged", identity: summary.identity });
    ctx.dispatch({ type: "window/writeResult", notice: writeDoneNotice(summary) });
    await reloadEditStateShowingFailure(ctx);
  } catch (failure) {
    writeFailed(ctx, failure);
  } finally {
    ctx.dispatch({ type: "pedal/writeEnded" });
  }
}

/**
 * Save pedal as scene, in the write dialog: the pedal's content as it is now, into a package.
 * Busy from its first step, so the write cannot start (nor the backup twice) while it runs.
 */
export async function savePedalScene(ctx: FlowContext): Promise<void> {
  const { connection, pedal, scene } = ctx.getState();
  const volume = connection.volume;
  if (!volume || pedal.savingPedalScene || pedal.writing) return;
  ctx.dispatch({ type: "pedal/backupStarted" });
  let outcome: SaveOutcome = "failed";
  try {
    await whileSaving(ctx, async () => {
      try {
        const proposal = proposeSceneName({
          guardadaEn: null,
          aparato: scene.profile?.display_name ?? null,
          nombreDeLaEscena: scene.scene?.name ?? "",
          fecha: new Date(),
        });
        const destination = await ctx.client.pickPackageDestination(proposal, null);
        if (!destination) {
          outcome = "cancelled";
          return;
        }
        const name = packageName(destination);
        const plan = await whileBusy(ctx, () => ctx.client.planPedalScene(volume, name, destination));
        if (!(await confirmAudio(ctx, plan))) {
          outcome = "cancelled";
          return;
        }
        const path = await runWithProgress(ctx, plan.files, () => ctx.client.savePedalScene(volume, name, destination));
        if (path === null) return;
        ctx.dispatch({ type: "pedal/backupSaved", name });
        outcome = "saved";
      } catch (failure) {
        logCaught(failure);
        ctx.dispatch({ type: "pedal/backupFailed", failure });
      }
    });
  } finally {
    ctx.dispatch({ type: "pedal/backupEnded" });
  }
  releaseHeldQuit(ctx, outcome);
}

