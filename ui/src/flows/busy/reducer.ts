// Long operations that leave the window waiting (an open, a write plan, an import): the window
// shows that it is working instead of looking frozen.
import type { AppAction, AppState } from "@/app/state";
import type { FlowContext } from "../context";

export interface BusyState {
  running: number;
}

export type BusyAction = { type: "busy/started" } | { type: "busy/ended" };

export const initialBusy: BusyState = { running: 0 };

export function busyReducer(s: BusyState, a: AppAction, _root?: AppState): BusyState {
  if (a.type === "busy/started") return { running: s.running + 1 };
  if (a.type === "busy/ended") return { running: Math.max(0, s.running - 1) };
  return s;
}

/** Runs work with the window marked busy until it settles. */
export async function whileBusy<T>(ctx: Pick<FlowContext, "dispatch">, work: () => Promise<T>): Promise<T> {
  ctx.dispatch({ type: "busy/started" });
  try {
    return await work();
  } finally {
    ctx.dispatch({ type: "busy/ended" });
  }
}
