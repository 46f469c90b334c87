// What waits for the window to be free: the actions that start work which may open a dialog or
// another scene (opens, connections, a disconnect, a quit's question, the settings, a write, a
// save, an import), asked for while one is up, a save or a write is under way or another such
// action runs, in the order they were asked for, and how many such actions run now.
import type { AppAction, AppState } from "@/app/state";
import type { ConnectOptions } from "../connection/flow";
import type { SceneMark } from "../scene/reducer";

/** An action that waits its turn, with what it needs to run then. */
export type HeldAction =
  | { kind: "systemOpen"; path: string }
  | { kind: "toolbarOpen" }
  | { kind: "connect"; options: ConnectOptions }
  | { kind: "disconnect" }
  | { kind: "quit" }
  | { kind: "settings" }
  /** Write to pedal with the pedal of `volume` connected. */
  | { kind: "write"; volume: string }
  /** Save, for the scene shown when it was asked for. */
  | { kind: "save"; scene: SceneMark }
  /** An import into a memory of the scene shown when it was asked for (`path`: a dropped file). */
  | { kind: "import"; index: number; path?: string; scene: SceneMark };

export interface HoldsState {
  /** First in, first run. */
  queue: HeldAction[];
  /** Actions of that kind under way, from their start to their end (a scene open, a question asked). */
  running: number;
  /** Plus one at every withdrawal: an action on its way to the queue (a quit waiting for an edit) sees it. */
  withdrawals: number;
}

export type HoldsAction =
  /** `first`: an action that had begun and must wait again keeps its place ahead of the others. */
  | { type: "holds/queued"; held: HeldAction; first?: boolean }
  | { type: "holds/taken" }
  /** The waiting actions of a kind are refused (the work they waited for failed, and shows it). */
  | { type: "holds/withdrawn"; kind: HeldAction["kind"] }
  | { type: "holds/started" }
  | { type: "holds/ended" };

export const initialHolds: HoldsState = { queue: [], running: 0, withdrawals: 0 };

const same = (a: HeldAction, b: HeldAction) => JSON.stringify(a) === JSON.stringify(b);

/**
 * The same control clicked again while its own action waits, nothing asked between: it runs once
 * (a second quit, save or write would ask or do nothing more). Every import is a request of its own.
 */
const repeated = (queue: HeldAction[], held: HeldAction) => held.kind !== "import" && queue.length > 0 && same(queue[queue.length - 1], held);

export function holdsReducer(s: HoldsState, a: AppAction, _root?: AppState): HoldsState {
  switch (a.type) {
    case "holds/queued":
      if (!a.first && repeated(s.queue, a.held)) return s;
      return { ...s, queue: a.first ? [a.held, ...s.queue] : [...s.queue, a.held] };
    case "holds/withdrawn":
      return { ...s, queue: s.queue.filter((h) => h.kind !== a.kind), withdrawals: s.withdrawals + 1 };
    case "holds/taken":
      return s.queue.length === 0 ? s : { ...s, queue: s.queue.slice(1) };
    case "holds/started":
      return { ...s, running: s.running + 1 };
    case "holds/ended":
      return { ...s, running: Math.max(0, s.running - 1) };
    default:
      return s;
  }
}
