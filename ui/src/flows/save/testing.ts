// A fake command client whose every call waits until the test answers it, in any order, and a
// store with the save and pedal slices and just enough of the window's other areas.
import type { EditState, ProgresoDeGuardado } from "@/lib/api/types";
import { initialPedal, pedalReducer } from "../pedal/reducer";
import type { FlowClient, FlowState, SaveFlowContext, WindowAction } from "./host";
import { initialSave, saveReducer } from "./reducer";

export interface Call {
  name: keyof FlowClient;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

const METHODS: (keyof FlowClient)[] = [
  "planAudioSave",
  "saveScene",
  "planPedalScene",
  "savePedalScene",
  "pendingWrite",
  "writeSceneToPedal",
  "clearLeftovers",
  "disconnectPedal",
  "closeScene",
  "editState",
  "closeApp",
  "pickPackageDestination",
];

export function fakeClient() {
  const calls: Call[] = [];
  const progress: { handler: ((p: ProgresoDeGuardado) => void) | null; subscribed: number; ended: number } = {
    handler: null,
    subscribed: 0,
    ended: 0,
  };
  const client = {} as Record<string, unknown>;
  for (const name of METHODS) {
    client[name] = (...args: unknown[]) =>
      new Promise((resolve, reject) => {
        calls.push({ name, args, resolve, reject });
      });
  }
  client.onSaveProgress = (handler: (p: ProgresoDeGuardado) => void) => {
    progress.handler = handler;
    progress.subscribed++;
    return () => {
      progress.ended++;
      if (progress.handler === handler) progress.handler = null;
    };
  };
  /** The oldest unanswered call of that command. */
  const take = (name: keyof FlowClient): Call => {
    const at = calls.findIndex((c) => c.name === name);
    if (at < 0) throw new Error(`no pending ${name}; pending: ${calls.map((c) => c.name).join(", ")}`);
    return calls.splice(at, 1)[0];
  };
  const pending = (name: keyof FlowClient) => calls.filter((c) => c.name === name);
  return { client: client as unknown as FlowClient, calls, take, pending, progress };
}

export const clean: EditState = { can_undo: false, can_redo: false, dirty: false };
export const dirty: EditState = { can_undo: true, can_redo: false, dirty: true };

export function initialFlowState(): FlowState {
  return {
    save: initialSave,
    pedal: initialPedal,
    scene: { scene: { name: "RC-5", memory_count: 99, validation: {} as never }, packagePath: null, profile: null, openCount: 1 },
    edits: { editState: clean },
    connection: { volume: null, identity: null },
  };
}

/** The flows' context over the fake client; `actions` keeps every action of the other areas. */
export function flowHarness(start: Partial<FlowState> = {}) {
  const fake = fakeClient();
  let state: FlowState = { ...initialFlowState(), ...start };
  const others: WindowAction[] = [];
  const ctx: SaveFlowContext = {
    client: fake.client,
    getState: () => state,
    dispatch: (a) => {
      const next: FlowState = { ...state, save: saveReducer(state.save, a), pedal: pedalReducer(state.pedal, a) };
      if (!a.type.startsWith("save/") && !a.type.startsWith("pedal/")) {
        const w = a as WindowAction;
        others.push(w);
        if (w.type === "edits/stateLoaded") next.edits = { editState: w.editState };
        if (w.type === "connection/identityChanged") next.connection = { ...next.connection, identity: w.identity };
        if (w.type === "connection/disconnected") next.connection = { volume: null, identity: null };
        if (w.type === "scene/packageSaved") next.scene = { ...next.scene, packagePath: w.path };
        if (w.type === "scene/closed") next.scene = { ...next.scene, scene: null, packagePath: null };
      }
      state = next;
    },
  };
  const set = (change: (s: FlowState) => FlowState) => {
    state = change(state);
  };
  return { ...fake, ctx, others, set, state: () => state };
}

/** Lets every promise that can settle do so. */
export const settle = () => new Promise((r) => setTimeout(r, 0));
