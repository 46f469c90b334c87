// Flow tests of the save and the pedal: the window's whole state over a fake client whose every
// call waits until the test answers it, in any order, and the progress subscription it hands out.
import { appReducer, initialState, type AppAction, type AppState } from "@/app/state";
import type { EditState, ProgresoDeGuardado, SceneSummary } from "@/lib/api/types";
import type { Client } from "../client";
import { requestCounter, type FlowContext } from "../context";

export interface Call {
  name: string;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export const clean: EditState = { can_undo: false, can_redo: false, dirty: false };
export const dirty: EditState = { can_undo: true, can_redo: false, dirty: true };

const scene: SceneSummary = { name: "RC-5", memory_count: 99, validation: { issues: {}, orphans: [] } } as unknown as SceneSummary;

export interface Start {
  scene?: Partial<AppState["scene"]>;
  edits?: AppState["edits"];
  connection?: Partial<AppState["connection"]>;
}

export function flowHarness(start: Start = {}) {
  const calls: Call[] = [];
  const progress: { handler: ((p: ProgresoDeGuardado) => void) | null; subscribed: number; ended: number } = {
    handler: null,
    subscribed: 0,
    ended: 0,
  };
  const client = new Proxy({} as Client, {
    get: (_t, name) => {
      if (name === "onSaveProgress") {
        return (handler: (p: ProgresoDeGuardado) => void) => {
          progress.handler = handler;
          progress.subscribed++;
          return () => {
            progress.ended++;
            if (progress.handler === handler) progress.handler = null;
          };
        };
      }
      return (...args: unknown[]) => new Promise((resolve, reject) => calls.push({ name: String(name), args, resolve, reject }));
    },
  });
  let state: AppState = {
    ...initialState,
    scene: { ...initialState.scene, scene, openCount: 1, ...start.scene },
    edits: start.edits ?? { editState: clean },
    connection: { ...initialState.connection, ...start.connection },
  };
  const others: AppAction[] = [];
  const ctx: FlowContext = {
    client,
    dispatch: (a) => {
      if (!a.type.startsWith("save/") && !a.type.startsWith("pedal/")) others.push(a);
      state = appReducer(state, a);
    },
    getState: () => state,
    nextRequest: requestCounter(),
    pendingEdits: new Set(),
  };
  /** The oldest unanswered call of that command. */
  const take = (name: string): Call => {
    const at = calls.findIndex((c) => c.name === name);
    if (at < 0) throw new Error(`no pending ${name}; pending: ${calls.map((c) => c.name).join(", ")}`);
    return calls.splice(at, 1)[0];
  };
  const pending = (name: string) => calls.filter((c) => c.name === name);
  const set = (change: (s: AppState) => AppState) => {
    state = change(state);
  };
  return { ctx, calls, take, pending, progress, others, set, state: () => state };
}

/** Lets every promise that can settle do so. */
export const settle = () => new Promise((r) => setTimeout(r, 0));
