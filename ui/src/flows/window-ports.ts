// What the audio and batch flows need of the window that runs them: the values they read after
// every await, and the shared state they reload. The window (App) provides them.
import type { EditState, MemoryDetail, MemoryRow, SongView } from "@/lib/api/types";

export interface WindowSnapshot {
  /** Raised at every successful open: a flow that sees it change stops. */
  openCount: number;
  rows: readonly MemoryRow[];
  /** The memory the detail panel shows, or null while it is closed. */
  panelMemory: number | null;
}

export interface WindowPorts {
  now(): WindowSnapshot;
  /** Clears the error banner, and the "saved to" notice too when asked. */
  clearMessages(alsoSaved: boolean): void;
  /** Shows a failure in the error banner and answers its text. */
  failed(failure: unknown): string;
  rowsLoaded(rows: MemoryRow[]): void;
  /** `own`: loaded by the import flow itself, which keeps the replace notice open. */
  editStateLoaded(state: EditState, own: boolean): void;
  detailLoaded(index: number, detail: MemoryDetail | null): void;
  songsLoaded(songs: SongView[]): void;
}

export interface ReloadClient {
  listMemories(): Promise<MemoryRow[]>;
  editState(): Promise<EditState>;
  getMemory(index: number): Promise<MemoryDetail | null>;
}

/** A guard that tells whether the scene a flow started on is still the open one. */
export function sceneGuard(ports: WindowPorts): () => boolean {
  const open = ports.now().openCount;
  return () => ports.now().openCount === open;
}

/**
 * Reloads the list, the edit state and the open memory's detail after a change, stopping as soon
 * as another scene is open. Answers whether the scene is still the same.
 */
export async function reloadAfterChange(
  client: ReloadClient,
  ports: WindowPorts,
  current: () => boolean,
  own = false,
): Promise<boolean> {
  const rows = await client.listMemories();
  if (!current()) return false;
  ports.rowsLoaded(rows);
  const state = await client.editState();
  if (!current()) return false;
  ports.editStateLoaded(state, own);
  const shown = ports.now().panelMemory;
  if (shown !== null) {
    const detail = await client.getMemory(shown);
    if (!current()) return false;
    ports.detailLoaded(shown, detail);
  }
  return true;
}
