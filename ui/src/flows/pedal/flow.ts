// The pedal's write, disconnect and notices. Placeholders for the branches of the connection that
// belong to them; the connection (flows/connection) calls these at the points where they act.
import type { PedalFileNotice } from "@/lib/api/failures";
import type { InterruptedWrite, PedalIdentity, RejectReason } from "@/lib/api/types";
import type { FlowContext } from "../context";

export interface PedalTarget {
  volumen: string;
  identidad: PedalIdentity | null;
}

/**
 * An earlier write was interrupted: the last-write notice. `target` is where its leftovers may be
 * cleared (none for a rejected connection).
 */
export function showInterruptedWrite(_ctx: FlowContext, _notice: InterruptedWrite, _target: PedalTarget | null): void {
  // Placeholder: the last-write notice (escritura-interrumpida).
}

/** A pedal file is missing or unreadable: the pedal-file notice. */
export function showPedalFileNotice(ctx: FlowContext, _notice: PedalFileNotice, reason: RejectReason): void {
  // Placeholder until the pedal-file notice (aviso-archivo-pedal): the refusal in the error banner.
  ctx.dispatch({ type: "window/errorNotice", notice: { kind: "reject", reason } });
}

/** The write to the pedal, with a connection's target or the connected volume. */
export async function startWrite(_ctx: FlowContext, _target?: PedalTarget): Promise<void> {
  // Placeholder: pending_write and the write dialog (escribir-al-pedal).
}

/** The Disconnect button. */
export async function requestDisconnect(_ctx: FlowContext): Promise<void> {
  // Placeholder: the unsaved-changes question and disconnect_pedal.
}

/** Whether a write to the pedal runs now (shortcuts and the quit stand still meanwhile). */
export function writingNow(_ctx: FlowContext): boolean {
  return false;
}

/** Whether the save progress shows now. */
export function savingNow(_ctx: FlowContext): boolean {
  return false;
}
