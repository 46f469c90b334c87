// The open scene: its summary, rows, songs, where it came from, and the questions asked before
// another scene replaces it.
import type { AppAction, AppState } from "@/app/state";
import type { DeviceProfile, MemoryRow, SceneSummary, SongView } from "@/lib/api/types";

export interface SceneState {
  scene: SceneSummary | null;
  rows: MemoryRow[];
  songs: SongView[];
  /** The package the scene lives in, when it was opened from or saved to one. */
  packagePath: string | null;
  profile: DeviceProfile | null;
  /** Plus one at every successful open; a flow that started before an open drops its result. */
  openCount: number;
  /** Plus one whenever an open starts, before its reply: a connection compares it to drop its scene. */
  opensStarted: number;
  /** The toolbar's Open waits for the unsaved-changes answer. */
  askOpen: boolean;
  /** A package handed over by the system waits for the unsaved-changes answer. */
  openRequest: string | null;
}

export type SceneAction =
  | { type: "scene/openStarted" }
  | { type: "scene/opened"; scene: SceneSummary; path: string }
  | { type: "scene/rowsLoaded"; rows: MemoryRow[]; openCount: number }
  | { type: "scene/songsLoaded"; songs: SongView[]; openCount: number }
  | { type: "scene/profileLoaded"; profile: DeviceProfile }
  | { type: "scene/openAsked" }
  | { type: "scene/openRequested"; path: string }
  /** The unsaved-changes question before an open was answered or cancelled. */
  | { type: "scene/openQuestionClosed" }
  /** The scene was closed (a disconnect of a scene that is no package). */
  | { type: "scene/closed" }
  | { type: "scene/packageSaved"; path: string };

export const initialScene: SceneState = {
  scene: null,
  rows: [],
  songs: [],
  packagePath: null,
  profile: null,
  openCount: 0,
  opensStarted: 0,
  askOpen: false,
  openRequest: null,
};

/** The path names a package when it ends in ".vandrelico" and any trailing separators. */
export function packagePathOf(path: string): string | null {
  return /\.vandrelico[/\\]*$/i.test(path) ? path : null;
}

export function sceneReducer(s: SceneState, a: AppAction, _root: AppState): SceneState {
  switch (a.type) {
    case "scene/openStarted":
      return { ...s, opensStarted: s.opensStarted + 1 };
    case "scene/opened":
      // The rows and songs of the new scene follow at once; until then the old ones stay drawn
      // rather than flashing the welcome screen.
      return { ...s, scene: a.scene, packagePath: packagePathOf(a.path), openCount: s.openCount + 1 };
    case "scene/rowsLoaded":
      return a.openCount === s.openCount ? { ...s, rows: a.rows } : s;
    case "scene/songsLoaded":
      return a.openCount === s.openCount ? { ...s, songs: a.songs } : s;
    case "scene/profileLoaded":
      return { ...s, profile: a.profile };
    case "scene/openAsked":
      return { ...s, askOpen: true };
    case "scene/openRequested":
      return { ...s, openRequest: a.path };
    case "scene/openQuestionClosed":
      return { ...s, askOpen: false, openRequest: null };
    case "scene/closed":
      return { ...s, scene: null, packagePath: null, rows: [], songs: [] };
    case "scene/packageSaved":
      return { ...s, packagePath: a.path };
    default:
      return s;
  }
}
