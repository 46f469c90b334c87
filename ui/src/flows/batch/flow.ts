// The window's batch flows: apply a value, replicate, rename by pattern, group into a song, and
// rename or ungroup a song. A refusal is shown inside the dialog that caused it (and in the
// banner); the dialog stays open with what the user typed.
import type { CreateSongOutcome, EditState, MemoryDetail, MemoryRow, SongView } from "@/lib/api/types";
import { reloadAfterChange, sceneGuard, type WindowPorts } from "../window-ports";
import type { BatchAction } from "./reducer";

export interface BatchClient {
  applyBatchField(indices: number[], section: string, field: string, value: string): Promise<unknown>;
  replicateMemory(source: number, targets: number[]): Promise<unknown>;
  renamePattern(indices: number[], prefix: string): Promise<unknown>;
  createSong(first: number, last: number, name: string, confirm: boolean): Promise<CreateSongOutcome>;
  renameSong(id: number, name: string): Promise<unknown>;
  ungroupSong(id: number): Promise<unknown>;
  listSongs(): Promise<SongView[]>;
  listMemories(): Promise<MemoryRow[]>;
  editState(): Promise<EditState>;
  getMemory(index: number): Promise<MemoryDetail | null>;
}

export interface BatchPorts extends WindowPorts {
  selection(): readonly number[];
  selectionCleared(): void;
  dispatchBatch(action: BatchAction): void;
}

function refuse(ports: BatchPorts, failure: unknown) {
  ports.dispatchBatch({ type: "batch/failed", text: ports.failed(failure) });
}

/** Apply value, replicate or rename: one command on the selection, then the list is reloaded. */
export async function runBatchAction(client: BatchClient, ports: BatchPorts, command: () => Promise<unknown>): Promise<void> {
  const current = sceneGuard(ports);
  ports.clearMessages(true);
  try {
    await command();
  } catch (failure) {
    if (current()) refuse(ports, failure);
    return;
  }
  if (!current()) return;
  // Done: the dialog closes before the reloads, so it cannot send the same change twice.
  ports.dispatchBatch({ type: "batch/closed" });
  try {
    await reloadAfterChange(client, ports, current);
  } catch (failure) {
    if (current()) ports.failed(failure);
  }
}

export const applyValue = (client: BatchClient, ports: BatchPorts, section: string, field: string, value: string) =>
  runBatchAction(client, ports, () => client.applyBatchField([...ports.selection()], section, field, value));

export const replicate = (client: BatchClient, ports: BatchPorts, source: number) =>
  runBatchAction(client, ports, () => client.replicateMemory(source, [...ports.selection()]));

export const renameByPattern = (client: BatchClient, ports: BatchPorts, prefix: string) =>
  runBatchAction(client, ports, () => client.renamePattern([...ports.selection()], prefix));

async function reloadSongs(client: BatchClient, ports: BatchPorts, current: () => boolean) {
  const songs = await client.listSongs();
  if (!current()) return;
  ports.songsLoaded(songs);
  const state = await client.editState();
  if (current()) ports.editStateLoaded(state, false);
}

/** Group: a first press may answer with the songs the range overlaps; the second confirms. */
export async function group(client: BatchClient, ports: BatchPorts, name: string, confirm: boolean): Promise<void> {
  const selection = ports.selection();
  if (selection.length === 0) return;
  const current = sceneGuard(ports);
  ports.clearMessages(false);
  try {
    const outcome = await client.createSong(selection[0], selection[selection.length - 1], name, confirm);
    if (!current()) return;
    if (outcome.status === "conflict") {
      ports.dispatchBatch({ type: "batch/conflict", affected: outcome.affected });
      return;
    }
    ports.dispatchBatch({ type: "batch/closed" });
    ports.selectionCleared();
    await reloadSongs(client, ports, current);
  } catch (failure) {
    if (current()) refuse(ports, failure);
  }
}

/** Rename or ungroup a song. */
export async function runSongAction(client: BatchClient, ports: BatchPorts, command: () => Promise<unknown>): Promise<void> {
  const current = sceneGuard(ports);
  ports.clearMessages(false);
  try {
    await command();
    if (!current()) return;
    ports.dispatchBatch({ type: "song/renameClosed" });
    await reloadSongs(client, ports, current);
  } catch (failure) {
    if (current()) refuse(ports, failure);
  }
}

export const renameSong = (client: BatchClient, ports: BatchPorts, id: number, name: string) =>
  runSongAction(client, ports, () => client.renameSong(id, name));

export const ungroupSong = (client: BatchClient, ports: BatchPorts, id: number) =>
  runSongAction(client, ports, () => client.ungroupSong(id));
