// The whole state of the window, one slice per area: the window itself (tab, banners, settings,
// the quit question), the open scene, the list, the detail panel, the system settings, the edits,
// the pedal connection, audio, batch edits and songs, the package save, the pedal's write and what
// waits for it, and the busy mark. Every slice reducer sees every action (an open resets the
// selection, the detail and the system values in their own slices) and reads the whole previous
// state when it must compare with another area.
import { audioReducer, initialAudio, type AudioAction, type AudioState } from "@/flows/audio/reducer";
import { batchReducer, initialBatch, type BatchAction, type BatchState } from "@/flows/batch/reducer";
import { connectionReducer, initialConnection, type ConnectionAction, type ConnectionState } from "@/flows/connection/reducer";
import { detailReducer, initialDetail, type DetailAction, type DetailState } from "@/flows/detail/reducer";
import { editsReducer, initialEdits, type EditsAction, type EditsState } from "@/flows/edits/reducer";
import { initialList, listReducer, type ListAction, type ListState } from "@/flows/list/reducer";
import { busyReducer, initialBusy, type BusyAction, type BusyState } from "@/flows/busy/reducer";
import { initialPedal, pedalReducer, type PedalAction, type PedalState as PedalSlice } from "@/flows/pedal/reducer";
import { initialSave, saveReducer, type SaveAction, type SaveState } from "@/flows/save/reducer";
import { initialScene, sceneReducer, type SceneAction, type SceneState } from "@/flows/scene/reducer";
import { initialSystem, systemReducer, type SystemAction, type SystemState } from "@/flows/system/reducer";
import { initialWindow, windowReducer, type WindowAction, type WindowState } from "@/flows/window/reducer";
import { unsavedQuestion } from "@/flows/unsaved/question";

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

/**
 * Whether a modal dialog is on screen: each condition is the one its dialog is drawn under
 * (the write dialog steps aside while the save question or the save progress shows).
 */
export function dialogOpen(s: AppState): boolean {
  const { batch, pedal, save } = s;
  const unsaved = unsavedQuestion(s) !== null;
  const batchDialog =
    (batch.batchDialog === "apply" && s.scene.profile !== null) ||
    batch.batchDialog === "replicate" ||
    (batch.batchDialog === "rename" && s.scene.profile !== null) ||
    (batch.batchDialog === "group" && s.list.selection.length > 0) ||
    batch.songToRename !== null;
  const pedalFlow =
    (pedal.pendingWrite !== null && s.connection.volume !== null) ||
    pedal.writing ||
    save.saveQuestion !== null ||
    save.saveProgress !== null ||
    pedal.interruptedNotice !== null ||
    pedal.fileNotice !== null;
  return unsaved || batchDialog || pedalFlow || s.audio.fitRequest !== null || s.window.settingsOpen;
}
