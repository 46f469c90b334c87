// The JSON forms of every reply and rejection of the back end's commands. Keys are exactly the
// wire's: snake_case in replies, camelCase where the wire has it. Optional values are null, never
// missing. u16/u32/u64 arrive as plain numbers.

export type TargetPair = "memory" | "system";

export type AudioIssue =
  | { kind: "missing" }
  | { kind: "truncated"; declared_bytes: number; actual_bytes: number }
  | { kind: "ambiguous"; candidates: number };

export interface MemoryRow {
  index: number;
  name: string;
  has_audio: boolean;
  tempo_tenths: number | null;
  measure_length: number | null;
  pattern: string | null;
  duration_seconds: number | null;
  needs_review: boolean;
  audio_issue: AudioIssue | null;
}

export interface FieldValue {
  section: string;
  name: string;
  raw: string;
  display: string | null;
}

export interface MemoryDetail {
  index: number;
  fields: FieldValue[];
}

export interface SongView {
  id: number;
  name: string;
  first: number;
  last: number;
}

export interface EditState {
  can_undo: boolean;
  can_redo: boolean;
  dirty: boolean;
}

export interface UndoOutcome {
  memories: number[];
  system_changed: boolean;
  songs_changed: boolean;
}

export interface BatchSummary {
  changed: number;
  rows: MemoryRow[];
}

export type CreateSongOutcome =
  | { status: "created"; song: SongView }
  | { status: "conflict"; affected: SongView[] };

export interface OrphanAudio {
  slot: number;
  path: string;
  size_bytes: number;
}

export interface ValidationReport {
  /** Keyed by the memory number in decimal text ("7"). */
  issues: Record<string, AudioIssue>;
  orphans: OrphanAudio[];
}

export interface SceneSummary {
  name: string;
  memory_count: number;
  validation: ValidationReport;
}

export interface Candidate {
  measures: number;
  tempo_tenths: number;
  drift: number;
}

export interface SilenceReport {
  leading: boolean;
  trailing: boolean;
}

export interface ImportProposal {
  duration_seconds: number;
  anchor_tenths: number | null;
  anchor_source: "filename" | "memory" | null;
  current_tempo_tenths: number | null;
  current_measures: number | null;
  current_drift: number | null;
  candidates: Candidate[];
  best: number | null;
  far_from_anchor: boolean;
  silence: SilenceReport;
}

export interface ImportOutcome {
  row: MemoryRow;
  proposal: ImportProposal;
}

export interface AudioSavePlan {
  files: number;
  total_bytes: number;
  free_bytes: number | null;
}

export interface AudioPlan {
  files: number;
  total_bytes: number;
  replaces: number[];
  unchanged: number;
  free_bytes: number | null;
}

/** File name to write counter. */
export type Counters = Record<string, number>;

export interface PedalIdentity {
  volume_id: string | null;
  counters: Counters;
}

export interface PendingWrite {
  pairs: TargetPair[];
  audio_pending: number[];
  audio_unreadable: number[];
  audio: AudioPlan;
}

export interface WriteOutcome {
  pair: TargetPair;
  written_file: string;
  new_counter: number;
  marker_removed: boolean;
  audio_written: number[];
  /** Loops set aside that were to go and could not be removed (the write's marker still names them). */
  set_aside_left?: string[];
  /** Loops set aside that no step was to remove: they stay, and the write's marker still names them. */
  set_aside_kept?: string[];
}

export interface WriteSummary {
  written: WriteOutcome[];
  unchanged: TargetPair[];
  identity: PedalIdentity | null;
  audio_pending: number[];
  audio_unreadable: number[];
}

export type RejectReason =
  | { kind: "notAFolder" }
  | { kind: "noDataFolder" }
  | { kind: "missingFiles"; missing: string[] }
  | { kind: "unreadableFile"; file: string; detail: string }
  | { kind: "symlinkInStructure"; path: string };

export type InterruptedOutcome =
  | "noChange"
  | "audioChanged"
  | "completed"
  | "writtenUnverified"
  | "partial"
  | "usedSince"
  | "undiagnosable"
  | "unreadable";

export interface InterruptedWrite {
  pair: TargetPair | null;
  target_file: string | null;
  counters_before: Counters;
  counters_now: Counters;
  pending: TargetPair[];
  already_written: TargetPair[];
  audio_touched: number[];
  state: { outcome: InterruptedOutcome };
  started_at: string;
  /** Every loop set aside on the pedal (paths relative to it), whatever the outcome. */
  set_aside?: string[];
}

export interface PedalConnection {
  volume: string;
  accepted: boolean;
  reject: RejectReason | null;
  counters: Counters;
  interrupted_write: InterruptedWrite | null;
  identity: PedalIdentity | null;
  unsaved_changes: boolean;
}

export interface AudioSpec {
  sample_rate: number;
  channels: number;
  bit_depth: number;
  padding_bytes: number;
}

export interface StorageLinkSpec {
  midi_port: string;
  model_id: [number, number, number, number];
  device_id: number;
  edit_mode_address: [number, number, number, number];
  volume_label: string;
  volume_marker: string;
  timeout_ms: number;
}

export interface FirmwareNote {
  version: string;
  notes: string;
}

export type FieldRole =
  | "name_char"
  | "playback_tempo"
  | "measure_count"
  | "audio_declared"
  | "audio_frames"
  | "time_signature"
  | "rhythm_pattern";

export interface FieldDef {
  name: string;
  label: string | null;
  kind: "enum" | "int" | "char" | "raw";
  role: FieldRole | null;
  values: string[];
  min: number | null;
  max: number | null;
  default: number | null;
  display_offset: number | null;
  unit: string | null;
  verified: boolean;
  values_incomplete: boolean;
  notes: string | null;
}

export interface SectionDef {
  scope: "memory" | "system";
  name: string;
  description: string;
  fields: FieldDef[];
}

export interface DeviceProfile {
  id: string;
  display_name: string;
  memory_count: number;
  track_count: number;
  audio_filename_template: string;
  audio_folder_template: string;
  audio: AudioSpec;
  storage_link: StorageLinkSpec | null;
  firmware: FirmwareNote[];
  sections: SectionDef[];
}

export type FoundVia = "mounted" | "midi";

export interface FoundPedal {
  path: string;
  via: FoundVia;
}

/** Payload of "progreso-guardado". */
export interface ProgresoDeGuardado {
  done: number;
  total: number;
}

// Rejections.

export interface CodedFailure {
  code: string;
  detail: string;
}

export interface PartialWrite {
  failed: TargetPair;
  written: TargetPair[];
}

export interface WriteFailure extends CodedFailure {
  identity: PedalIdentity | null;
  partial: PartialWrite | null;
}

/** A refusal at dispatch, of set_menu_language, or a writer failure: a plain text. */
export type PlainRefusal = string;

/** Whatever a command call can reject with. */
export type Rejection = CodedFailure | WriteFailure | PlainRefusal;
