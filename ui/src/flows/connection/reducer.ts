// The pedal connection: the volume and identity of an accepted connection, and the search.
import type { AppAction, AppState } from "@/app/state";
import type { PedalConnection, PedalIdentity } from "@/lib/api/types";

export interface ConnectionState {
  /** Path of the connected pedal volume or chosen pedal folder. */
  volume: string | null;
  identity: PedalIdentity | null;
  /** The user disconnected the pedal; the status bar says so. */
  pedalDisconnected: boolean;
  /** A connection is under way, from the search to the scene shown (Connect is disabled). */
  finding: boolean;
  /** An accepted connection waiting for the unsaved-changes answer. */
  pendingConnection: PedalConnection | null;
}

export type ConnectionAction =
  | { type: "connection/started" }
  | { type: "connection/ended" }
  | { type: "connection/pending"; connection: PedalConnection }
  | { type: "connection/pendingClosed" }
  | { type: "connection/connected"; volume: string; identity: PedalIdentity | null }
  /** The pedal is forgotten without being released (another scene was opened). */
  | { type: "connection/forgotten" }
  | { type: "connection/identityChanged"; identity: PedalIdentity | null }
  | { type: "connection/disconnected" };

export const initialConnection: ConnectionState = {
  volume: null,
  identity: null,
  pedalDisconnected: false,
  finding: false,
  pendingConnection: null,
};

export function connectionReducer(s: ConnectionState, a: AppAction, _root: AppState): ConnectionState {
  switch (a.type) {
    case "connection/started":
      return { ...s, finding: true };
    case "connection/ended":
      return { ...s, finding: false };
    case "connection/pending":
      return { ...s, pendingConnection: a.connection };
    case "connection/pendingClosed":
      return { ...s, pendingConnection: null };
    case "connection/connected":
      return { ...s, volume: a.volume, identity: a.identity, pedalDisconnected: false };
    case "connection/forgotten":
      return { ...s, volume: null, identity: null, pedalDisconnected: false };
    case "connection/identityChanged":
      return { ...s, identity: a.identity };
    case "connection/disconnected":
      return { ...s, volume: null, identity: null, pedalDisconnected: true };
    default:
      return s;
  }
}
