// What the save and pedal flows need of the window: the commands and dialogs they call, the
// state they read and the actions they dispatch. The window's own flow context fits it.
import type { Unsubscribe } from "@/lib/api/events";
import type {
  AudioSavePlan,
  DeviceProfile,
  EditState,
  PedalIdentity,
  PendingWrite,
  ProgresoDeGuardado,
  SceneSummary,
  WriteSummary,
} from "@/lib/api/types";
import type { PedalAction, PedalState } from "../pedal/reducer";
import type { SaveAction, SaveState } from "./reducer";

export interface FlowClient {
  planAudioSave(path: string): Promise<AudioSavePlan>;
  saveScene(path: string): Promise<string>;
  planPedalScene(volume: string, name: string, path: string): Promise<AudioSavePlan>;
  savePedalScene(volume: string, name: string, path: string): Promise<string>;
  pendingWrite(path: string, expected: PedalIdentity | null): Promise<PendingWrite>;
  writeSceneToPedal(path: string, expected: PedalIdentity | null): Promise<WriteSummary>;
  clearLeftovers(path: string, expected: PedalIdentity | null): Promise<number>;
  disconnectPedal(path: string): Promise<boolean>;
  closeScene(): Promise<unknown>;
  editState(): Promise<EditState>;
  closeApp(): Promise<unknown>;
  pickPackageDestination(name: string, packagePath?: string | null): Promise<string | null>;
  onSaveProgress(handler: (progress: ProgresoDeGuardado) => void): Unsubscribe;
}

/** The parts of the window's state these flows read. */
export interface FlowState {
  save: SaveState;
  pedal: PedalState;
  scene: { scene: SceneSummary | null; packagePath: string | null; profile: DeviceProfile | null; openCount: number };
  edits: { editState: EditState };
  connection: { volume: string | null; identity: PedalIdentity | null };
}

export type Notice = { kind: "failure"; failure: unknown } | { kind: "text"; key: string; values?: Record<string, unknown> };

/** Actions of the window's other areas that these flows dispatch. */
export type WindowAction =
  | { type: "window/failed"; failure: unknown }
  | { type: "window/errorNotice"; notice: Notice }
  | { type: "window/cleared"; banners: ("error" | "savedTo" | "writeResult" | "pedalNotice")[] }
  | { type: "window/savedTo"; path: string }
  | { type: "window/writeResult"; notice: Notice }
  | { type: "window/pedalNotice"; notice: Notice }
  | { type: "scene/packageSaved"; path: string }
  | { type: "scene/closed" }
  | { type: "edits/stateLoaded"; editState: EditState }
  | { type: "connection/identityChanged"; identity: PedalIdentity | null }
  | { type: "connection/disconnected" };

export interface SaveFlowContext {
  client: FlowClient;
  dispatch: (action: SaveAction | PedalAction | WindowAction) => void;
  getState: () => FlowState;
}
