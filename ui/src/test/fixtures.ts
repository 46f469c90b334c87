// The one set of values the front end's tests build their scenes from: rows, summaries, details,
// edit states, connections, failures, and a small profile in the RC-5's shape.
import type {
  DeviceProfile,
  EditState,
  FieldDef,
  ImportOutcome,
  ImportProposal,
  MemoryDetail,
  MemoryRow,
  PedalConnection,
  SceneSummary,
  SectionDef,
  UndoOutcome,
} from "@/lib/api/types";

export function row(index: number, over: Partial<MemoryRow> = {}): MemoryRow {
  return {
    index,
    name: `Loop ${index}`,
    has_audio: false,
    tempo_tenths: 1200,
    measure_length: 4,
    pattern: null,
    duration_seconds: null,
    needs_review: false,
    audio_issue: null,
    ...over,
  };
}

/** Memories 1 to n. */
export const rows = (n = 3, over: Partial<MemoryRow> = {}) => Array.from({ length: n }, (_, i) => row(i + 1, over));

/** What an import proposes: two candidates, the second the best, a leading silence. */
export const importProposal = (over: Partial<ImportProposal> = {}): ImportProposal => ({
  duration_seconds: 8,
  anchor_tenths: 1200,
  anchor_source: "memory",
  current_tempo_tenths: 1000,
  current_measures: 4,
  current_drift: 0.2,
  candidates: [
    { measures: 4, tempo_tenths: 1200, drift: 0 },
    { measures: 8, tempo_tenths: 2400, drift: 0 },
  ],
  best: 1,
  far_from_anchor: false,
  silence: { leading: true, trailing: false },
  ...over,
});

export const importOutcome = (r: MemoryRow, p: Partial<ImportProposal> = {}): ImportOutcome => ({ row: r, proposal: importProposal(p) });

export function summary(name = "RC-5", over: Partial<SceneSummary> = {}): SceneSummary {
  return { name, memory_count: 99, validation: { issues: {}, orphans: [] }, ...over };
}

/** A memory's detail with the given raw values ("SECTION/Field" → raw) over the profile's defaults. */
export function detail(index: number, raws: Record<string, string> = {}): MemoryDetail {
  const base: Record<string, string> = {
    "TRACK1/PlyLvl": "100",
    "TRACK1/WavStat": "1",
    "TRACK1/Func": "0",
    "MASTER/Tempo": "1200",
    "MASTER/DubMode": "0",
    "MASTER/ToneLow": "10",
  };
  return {
    index,
    fields: Object.entries({ ...base, ...raws }).map(([key, raw]) => {
      const [section, name] = key.split("/");
      return { section, name, raw, display: null };
    }),
  };
}

export const clean: EditState = { can_undo: false, can_redo: false, dirty: false };
export const dirty: EditState = { can_undo: true, can_redo: false, dirty: true };

export const nothingChanged: UndoOutcome = { memories: [], system_changed: false, songs_changed: false };

export function connection(volume: string, over: Partial<PedalConnection> = {}): PedalConnection {
  return {
    volume,
    accepted: true,
    reject: null,
    counters: {},
    interrupted_write: null,
    identity: { volume_id: null, counters: {} },
    unsaved_changes: false,
    ...over,
  };
}

/** A command's rejection with its code. */
export const coded = (code: string, detail = "detalle") => ({ code, detail });

/** A profile field with every optional key empty. */
export function field(name: string, over: Partial<FieldDef> = {}): FieldDef {
  return {
    name,
    label: null,
    kind: "int",
    role: null,
    values: [],
    min: null,
    max: null,
    default: null,
    display_offset: null,
    unit: null,
    verified: true,
    values_incomplete: false,
    notes: null,
    ...over,
  };
}

export function section(name: string, fields: FieldDef[], scope: "memory" | "system" = "memory"): SectionDef {
  return { scope, name, description: "", fields };
}

export function profileWith(sections: SectionDef[]): DeviceProfile {
  return {
    id: "rc5",
    display_name: "BOSS RC-5",
    memory_count: 99,
    track_count: 1,
    audio_filename_template: "",
    audio_folder_template: "",
    audio: { sample_rate: 44100, channels: 2, bit_depth: 32, padding_bytes: 0 },
    storage_link: null,
    firmware: [],
    sections,
  };
}

export const tempo = field("Tempo", { label: "TEMPO", min: 400, max: 3000, unit: "tenths_bpm", role: "playback_tempo" });
export const level = field("PlyLvl", { label: "LEVEL", min: 0, max: 200 });
export const toneLow = field("ToneLow", { label: "TONE LOW", min: 0, max: 20, display_offset: -10 });
export const dubMode = field("DubMode", { label: "DUB MODE", kind: "enum", values: ["OVERDUB", "REPLACE"] });
export const func = field("Func", {
  label: "CC#80 FUNC",
  kind: "enum",
  values: ["OFF", "ON", "REC/PLAY"],
  values_incomplete: true,
  verified: false,
});
export const wavStat = field("WavStat", { kind: "raw", verified: false, notes: "Sin documentar." });
export const footChar = field("FootChar", { label: "FOOT", kind: "char" });
export const memoryNumber = field("MemoryNumber", { label: "MEMORY", min: 0, max: 98, display_offset: 1 });

const nameFields = Array.from({ length: 12 }, (_, i) => field(`C${String(i + 1).padStart(2, "0")}`, { kind: "char", role: "name_char" }));

export const sections: SectionDef[] = [
  section("NAME", nameFields),
  section("TRACK1", [level, wavStat, func]),
  section("MASTER", [tempo, dubMode, toneLow]),
  section("SETUP", [memoryNumber], "system"),
];

/** The RC-5's shape in small: the fields above, and the pedal's file layout. */
export const profile: DeviceProfile = {
  ...profileWith(sections),
  id: "rc-5",
  audio_filename_template: "{mem:03}_{track}.WAV",
  audio_folder_template: "ROLAND/WAVE/{mem:03}_{track}",
  audio: { sample_rate: 44100, channels: 2, bit_depth: 32, padding_bytes: 4096 },
};
