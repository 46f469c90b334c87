// The open scene: its summary, rows, songs, where it came from, and the questions asked before
// another scene replaces it.
import type { AppAction, AppState } from "@/app/state";
import type { DeviceProfile, MemoryRow, SceneSummary, SongView } from "@/lib/api/types";
import { packagePathOf } from "@/lib/paths";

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

/** Which scene an action was asked for on: an open begun or done since means it no longer applies. */
export interface SceneMark {
  opened: number;
  started: number;
}

export const sceneMark = (s: SceneState): SceneMark => ({ opened: s.openCount, started: s.opensStarted });

/** Another scene was opened, or one began to open, since the mark. */
export const sceneMoved = (s: SceneState, mark: SceneMark): boolean => s.openCount !== mark.opened || s.opensStarted !== mark.started;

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

function sameRow(a: MemoryRow, b: MemoryRow): boolean {
  return (
    a.index === b.index &&
    a.name === b.name &&
    a.has_audio === b.has_audio &&
    a.tempo_tenths === b.tempo_tenths &&
    a.measure_length === b.measure_length &&
    a.pattern === b.pattern &&
    a.duration_seconds === b.duration_seconds &&
    a.needs_review === b.needs_review &&
    JSON.stringify(a.audio_issue) === JSON.stringify(b.audio_issue)
  );
}

/**
 * The reloaded rows, keeping the previous object of every row that did not change, so the list
 * redraws only the rows an edit touched.
 */
export function mergeRows(previous: readonly MemoryRow[], next: MemoryRow[]): MemoryRow[] {
  if (previous.length === 0) return next;
  const byIndex = new Map(previous.map((r) => [r.index, r]));
  let changed = previous.length !== next.length;
  const merged = next.map((row, i) => {
    const old = byIndex.get(row.index);
    if (old && sameRow(old, row)) {
      if (previous[i] !== old) changed = true;
      return old;
    }
    changed = true;
    return row;
  });
  return changed ? merged : (previous as MemoryRow[]);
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
      return a.openCount === s.openCount ? { ...s, rows: mergeRows(s.rows, a.rows) } : s;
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
