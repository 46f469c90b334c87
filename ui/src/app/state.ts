// The whole state of the window, one slice per area: the window itself (tab, banners, settings,
// the quit question), the open scene, the list, the detail panel, the system settings, the edits,
// the pedal connection, audio, batch edits and songs, the package save, the pedal's write, what
// waits for the window to be free, and the busy mark. Every slice reducer sees every action (an open resets the
// selection, the detail and the system values in their own slices) and reads the whole previous
// state when it must compare with another area.
import { audioReducer, initialAudio, type AudioAction, type AudioState } from "@/flows/audio/reducer";
import { batchReducer, initialBatch, type BatchAction, type BatchState } from "@/flows/batch/reducer";
import { connectionReducer, initialConnection, type ConnectionAction, type ConnectionState } from "@/flows/connection/reducer";
import { detailReducer, initialDetail, type DetailAction, type DetailState } from "@/flows/detail/reducer";
import { editsReducer, initialEdits, type EditsAction, type EditsState } from "@/flows/edits/reducer";
import { initialList, listReducer, type ListAction, type ListState } from "@/flows/list/reducer";
import { busyReducer, initialBusy, type BusyAction, type BusyState } from "@/flows/busy/reducer";
import { holdsReducer, initialHolds, type HoldsAction, type HoldsState } from "@/flows/holds/reducer";
import { initialPedal, pedalReducer, type PedalAction, type PedalState as PedalSlice } from "@/flows/pedal/reducer";
import { initialSave, saveReducer, type SaveAction, type SaveState } from "@/flows/save/reducer";
import { initialScene, sceneReducer, type SceneAction, type SceneState } from "@/flows/scene/reducer";
import { initialSystem, systemReducer, type SystemAction, type SystemState } from "@/flows/system/reducer";
import { initialWindow, windowReducer, type WindowAction, type WindowState } from "@/flows/window/reducer";

export interface AppState {
  window: WindowState;
  scene: SceneState;
  list: ListState;
  detail: DetailState;
  system: SystemState;
  edits: EditsState;
  connection: ConnectionState;
  audio: AudioState;
  batch: BatchState;
  save: SaveState;
  pedal: PedalSlice;
  holds: HoldsState;
  busy: BusyState;
}

export type AppAction =
  | WindowAction
  | SceneAction
  | ListAction
  | DetailAction
  | SystemAction
  | EditsAction
  | ConnectionAction
  | AudioAction
  | BatchAction
  | SaveAction
  | PedalAction
  | HoldsAction
  | BusyAction;

export const initialState: AppState = {
  window: initialWindow,
  scene: initialScene,
  list: initialList,
  detail: initialDetail,
  system: initialSystem,
  edits: initialEdits,
  connection: initialConnection,
  audio: initialAudio,
  batch: initialBatch,
  save: initialSave,
  pedal: initialPedal,
  holds: initialHolds,
  busy: initialBusy,
};

type SliceReducers = { [K in keyof AppState]: (slice: AppState[K], action: AppAction, root: AppState) => AppState[K] };

const slices: SliceReducers = {
  window: windowReducer,
  scene: sceneReducer,
  list: listReducer,
  detail: detailReducer,
  system: systemReducer,
  edits: editsReducer,
  connection: connectionReducer,
  audio: audioReducer,
  batch: batchReducer,
  save: saveReducer,
  pedal: pedalReducer,
  holds: holdsReducer,
  busy: busyReducer,
};

export function appReducer(state: AppState, action: AppAction): AppState {
  let changed = false;
  const next = { ...state };
  for (const key of Object.keys(slices) as (keyof AppState)[]) {
    const reduce = slices[key] as (slice: unknown, action: AppAction, root: AppState) => unknown;
    const slice = reduce(state[key], action, state);
    if (slice !== state[key]) {
      (next as Record<string, unknown>)[key] = slice;
      changed = true;
    }
  }
  return changed ? next : state;
}

// Values derived on each drawing.

export const hasRows = (s: AppState) => s.scene.rows.length > 0;

export function counts(s: AppState) {
  let withLoop = 0;
  let review = 0;
  for (const row of s.scene.rows) {
    if (row.has_audio) withLoop++;
    if (row.needs_review) review++;
  }
  return { withLoop, empty: s.scene.rows.length - withLoop, review };
}

export type PedalState = "conectado" | "desconectado" | "sin";

export function pedalState(s: AppState): PedalState {
  if (s.connection.volume) return "conectado";
  return s.connection.pedalDisconnected ? "desconectado" : "sin";
}

/** The number of characters of a memory name: the "name_char" fields of the profile. */
export function nameLength(s: AppState): number {
  let n = 0;
  for (const section of s.scene.profile?.sections ?? []) for (const f of section.fields) if (f.role === "name_char") n++;
  return n;
}

export const rowOf = (s: AppState, index: number | null) =>
  index == null ? undefined : s.scene.rows.find((r) => r.index === index);
