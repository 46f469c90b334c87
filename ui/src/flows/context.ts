// What every flow gets: the command client, the state's dispatch and a reader of the latest state
// (flows are async; they read the state as it is now, never as it was when they started).
import type { Dispatch } from "react";
import type { AppAction, AppState } from "@/app/state";
import type { Client } from "./client";

export interface FlowContext {
  client: Client;
  dispatch: Dispatch<AppAction>;
  getState: () => AppState;
  /** Ids for loads whose late replies must be dropped; strictly increasing for the page's life. */
  nextRequest: () => number;
  /** Field edits still on their way to the back end; undo, redo and quit wait for them. */
  pendingEdits: Set<Promise<unknown>>;
}

export function requestCounter(): () => number {
  let last = 0;
  return () => ++last;
}

/** Runs a field edit and keeps it in `pendingEdits` until it has settled. */
export function trackEdit<T>(ctx: FlowContext, work: Promise<T>): Promise<T> {
  ctx.pendingEdits.add(work);
  const done = () => ctx.pendingEdits.delete(work);
  work.then(done, done);
  return work;
}

/** Waits until every field edit sent so far has been answered. */
export async function editsSettled(ctx: FlowContext): Promise<void> {
  while (ctx.pendingEdits.size > 0) await Promise.allSettled([...ctx.pendingEdits]);
}
