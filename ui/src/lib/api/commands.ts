// One typed wrapper per back-end command. None catches: a refused call rejects with the rejection
// value unchanged (a CodedFailure, a WriteFailure or a plain text).
import { outlineFromJson, wavOutline, type WavOutline } from "@/lib/wav-outline";
import { RawReply, readRawUrl, releaseRaw } from "./bridge";
import { invoke } from "./invoke";
import type {
  AudioSavePlan,
  BatchSummary,
  CreateSongOutcome,
  DeviceProfile,
  EditState,
  FieldValue,
  FoundPedal,
  ImportOutcome,
  MemoryDetail,
  MemoryRow,
  PedalConnection,
  PedalIdentity,
  PendingWrite,
  SceneSummary,
  SectionDef,
  SongView,
  TargetPair,
  UndoOutcome,
  WriteSummary,
} from "./types";

export type Language = "en" | "es" | "fr";

export const openScene = (path: string) => invoke<SceneSummary>("open_scene", { path });
export const closeScene = () => invoke<null>("close_scene");
export const listMemories = () => invoke<MemoryRow[]>("list_memories");
export const getMemory = (index: number) => invoke<MemoryDetail | null>("get_memory", { index });
export const getProfile = () => invoke<DeviceProfile>("get_profile");
export const getSystemProfile = () => invoke<SectionDef[]>("get_system_profile");
export const getSystem = () => invoke<FieldValue[]>("get_system");
export const editState = () => invoke<EditState>("edit_state");

export const editMemoryField = (index: number, section: string, field: string, value: string) =>
  invoke<MemoryRow>("edit_memory_field", { index, section, field, value });
export const editSystemField = (section: string, field: string, value: string) =>
  invoke<FieldValue>("edit_system_field", { section, field, value });
export const applyBatchField = (indices: number[], section: string, field: string, value: string) =>
  invoke<BatchSummary>("apply_batch_field", { indices, section, field, value });
export const replicateMemory = (source: number, targets: number[]) =>
  invoke<BatchSummary>("replicate_memory", { source, targets });
export const renamePattern = (indices: number[], prefix: string) =>
  invoke<BatchSummary>("rename_pattern", { indices, prefix });
export const applyGridFit = (index: number, measures: number, tempoTenths: number) =>
  invoke<MemoryRow>("apply_grid_fit", { index, measures, tempoTenths });

export const undo = () => invoke<UndoOutcome>("undo");
export const redo = () => invoke<UndoOutcome>("redo");

export const listSongs = () => invoke<SongView[]>("list_songs");
export const createSong = (first: number, last: number, name: string, confirm: boolean) =>
  invoke<CreateSongOutcome>("create_song", { first, last, name, confirm });
export const renameSong = (id: number, name: string) => invoke<SongView>("rename_song", { id, name });
export const ungroupSong = (id: number) => invoke<null>("ungroup_song", { id });

export const importAudioToMemory = (index: number, sourcePath: string) =>
  invoke<ImportOutcome>("import_audio_to_memory", { index, sourcePath });
export const exportAudio = (index: number, destinationPath: string) =>
  invoke<string>("export_audio", { index, destinationPath });

/** The reply as bytes, in whatever byte form it arrives. */
export type RawBytes = Uint8Array | ArrayBufferView | ArrayBuffer | number[];

export function toBytes(raw: RawBytes): Uint8Array {
  if (raw instanceof Uint8Array) return raw;
  if (ArrayBuffer.isView(raw)) return new Uint8Array(raw.buffer, raw.byteOffset, raw.byteLength);
  if (raw instanceof ArrayBuffer) return new Uint8Array(raw);
  return Uint8Array.from(raw);
}

/** Points of an outline drawn here per channel: more than the widest waveform has bars. */
const OUTLINE_BUCKETS = 4000;

/** A memory's preview as the player takes it. */
export interface AudioPreview {
  /** Where the audio element plays the WAV from: the shell's URL (streamed by ranges) or an object URL. */
  url: string;
  /** Draws the waveform without decoding the loop; null when the WAV has none (the display decodes it). */
  outline: WavOutline | null;
  /** Lets the URL go: the shell forgets the preview, or the object URL is revoked. */
  release(): void;
}

function fromBytes(bytes: Uint8Array): AudioPreview {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "audio/wav" }));
  return { url, outline: wavOutline(bytes, OUTLINE_BUCKETS), release: () => URL.revokeObjectURL(url) };
}

/**
 * The memory's audio for the player. The shell serves the WAV at a URL that the audio element
 * streams and answers with its outline, so the page neither reads nor decodes the whole loop; a
 * preview without an outline is read whole instead. Bytes that arrive in the reply itself are
 * taken as they are.
 */
export async function getAudioPreview(index: number): Promise<AudioPreview> {
  const reply = await invoke<RawReply | RawBytes>("get_audio_preview", { index });
  if (!(reply instanceof RawReply)) return fromBytes(toBytes(reply));
  const release = () => releaseRaw(reply.url);
  const outline = outlineFromJson(reply.outline);
  if (outline) return { url: reply.url, outline, release };
  try {
    const bytes = new Uint8Array(await readRawUrl(reply.url));
    release();
    return fromBytes(bytes);
  } catch (error) {
    release();
    throw error;
  }
}

export const takeOpenedScene = () => invoke<string | null>("take_opened_scene");

export const planAudioSave = (path: string) => invoke<AudioSavePlan>("plan_audio_save", { path });
export const saveScene = (path: string) => invoke<string>("save_scene", { path });
export const planPedalScene = (volume: string, name: string, path: string) =>
  invoke<AudioSavePlan>("plan_pedal_scene", { volume, name, path });
export const savePedalScene = (volume: string, name: string, path: string) =>
  invoke<string>("save_pedal_scene", { volume, name, path });

export const connectPedal = (path: string) => invoke<PedalConnection>("connect_pedal", { path });
export const findPedal = () => invoke<FoundPedal>("find_pedal");
export const disconnectPedal = (path: string) => invoke<boolean>("disconnect_pedal", { path });
export const pendingWrite = (path: string, expected: PedalIdentity | null, targets?: TargetPair[]) =>
  invoke<PendingWrite>("pending_write", { path, targets, expected });
export const clearLeftovers = (path: string, expected: PedalIdentity | null) =>
  invoke<number>("clear_leftovers", { path, expected });
export const writeSceneToPedal = (path: string, expected: PedalIdentity | null, targets?: TargetPair[]) =>
  invoke<WriteSummary>("write_scene_to_pedal", { path, targets, expected });

export const closeApp = () => invoke<null>("close_app");
export const setMenuLanguage = (idioma: Language) => invoke<null>("set_menu_language", { idioma });
