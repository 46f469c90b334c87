// Connecting the pedal: find it (or let the user choose its folder), ask it for a connection, and
// open its scene, unless another scene was opened meanwhile.
import { isCodedFailure, pedalFileNotice } from "@/lib/api/failures";
import type { PedalConnection } from "@/lib/api/types";
import { isMac } from "@/lib/platform";
import type { FlowContext } from "../context";
import { asTurn, heldBack, waitAgain } from "../holds/flow";
import { sceneHeld } from "../holds/rule";
import { showInterruptedWrite, showPedalFileNotice, startWrite } from "../pedal/flow";
import { openScene } from "../scene/flow";
import { clearBanners, fail } from "../window/flow";

export interface ConnectOptions {
  /** A connection made for a write: the open scene stays and the write follows. */
  conservarEscena?: boolean;
  /** A connection that waited for a save or a write keeps the banners that told how it ended. */
  keepBanners?: boolean;
  /** The pedal's folder, found by a connection that was then held back: it is not looked for again. */
  found?: string;
}

/**
 * Failures of the search after which the user chooses the pedal's folder instead: no MIDI port of
 * the pedal, a profile without a link, and, outside macOS, no MIDI system at all (there the code
 * means a missing sequencer, not a refused permission).
 */
export function choosesFolderAfter(failure: unknown, mac: boolean = isMac()): boolean {
  if (!isCodedFailure(failure)) return false;
  if (failure.code === "link.noPort" || failure.code === "link.unsupported") return true;
  return failure.code === "link.midi" && !mac;
}

/**
 * Connect, and Write without a pedal. While a dialog is up, a save or a write is under way, or
 * another open or connection runs, it waits its turn (`runHeld`).
 */
export async function connect(ctx: FlowContext, options: ConnectOptions = {}): Promise<void> {
  if (ctx.getState().connection.finding) return;
  if (heldBack(ctx, { kind: "connect", options })) return;
  await asTurn(ctx, () => connectSteps(ctx, options));
}

/**
 * The connection in its turn. A pedal's answer that comes back while a save, a write or a dialog
 * began meanwhile waits for them: what it opens or asks comes once they are over.
 */
export async function connectSteps(ctx: FlowContext, options: ConnectOptions = {}): Promise<void> {
  const keep = options.conservarEscena === true;
  const opensBefore = ctx.getState().scene.opensStarted;
  if (!options.keepBanners) clearBanners(ctx, ["error", "savedTo", "writeResult", "pedalNotice"]);
  ctx.dispatch({ type: "connection/started" });
  try {
    let path: string | null = options.found ?? null;
    if (path === null) {
      try {
        path = (await ctx.client.findPedal()).path;
      } catch (failure) {
        if (!choosesFolderAfter(failure)) throw failure;
        path = await ctx.client.pickPedalFolder();
      }
    }
    if (!path) return;
    const connection = await ctx.client.connectPedal(path);
    // Another scene was opened while the pedal answered: that open wins.
    if (ctx.getState().scene.opensStarted !== opensBefore) return;
    // A save, a write or a dialog began while the pedal answered: asked again once it is over,
    // since the answer (unsaved changes above all) may not hold then.
    if (sceneHeld(ctx.getState())) {
      waitAgain(ctx, { kind: "connect", options: { ...options, keepBanners: true, found: path } });
      return;
    }
    if (!connection.accepted) {
      rejected(ctx, connection);
      return;
    }
    if (keep) {
      const target = { volumen: connection.volume, identidad: connection.identity };
      ctx.dispatch({ type: "connection/connected", volume: connection.volume, identity: connection.identity });
      if (connection.interrupted_write) showInterruptedWrite(ctx, connection.interrupted_write, target);
      else await startWrite(ctx, target, { waited: options.keepBanners === true });
      return;
    }
    if (connection.unsaved_changes) {
      ctx.dispatch({ type: "connection/pending", connection });
      return;
    }
    await finishConnection(ctx, connection);
  } catch (failure) {
    fail(ctx, failure);
  } finally {
    ctx.dispatch({ type: "connection/ended" });
  }
}

function rejected(ctx: FlowContext, connection: PedalConnection) {
  const reason = connection.reject;
  const notice = pedalFileNotice(reason);
  if (notice && reason) {
    if (connection.interrupted_write) showInterruptedWrite(ctx, connection.interrupted_write, null);
    else showPedalFileNotice(ctx, notice, reason);
    return;
  }
  ctx.dispatch({ type: "window/errorNotice", notice: { kind: "reject", reason } });
  if (connection.interrupted_write) showInterruptedWrite(ctx, connection.interrupted_write, null);
}

/** Opens the connected pedal's scene (also after the unsaved-changes answer). Failures reach the caller. */
export async function finishConnection(ctx: FlowContext, connection: PedalConnection): Promise<void> {
  ctx.dispatch({ type: "connection/pendingClosed" });
  await openScene(ctx, connection.volume);
  ctx.dispatch({ type: "connection/connected", volume: connection.volume, identity: connection.identity });
  if (connection.interrupted_write) {
    showInterruptedWrite(ctx, connection.interrupted_write, { volumen: connection.volume, identidad: connection.identity });
  }
}
