// A small profile in the RC-5's shape for the detail tests.
import type { DeviceProfile, MemoryDetail, MemoryRow, SectionDef } from "@/lib/api/types";
import { field } from "@/test/profile";

export { field };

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
  { scope: "memory", name: "NAME", description: "", fields: nameFields },
  { scope: "memory", name: "TRACK1", description: "", fields: [level, wavStat, func] },
  { scope: "memory", name: "MASTER", description: "", fields: [tempo, dubMode, toneLow] },
  { scope: "system", name: "SETUP", description: "", fields: [memoryNumber] },
];

export const profile: DeviceProfile = {
  id: "rc-5",
  display_name: "BOSS RC-5",
  memory_count: 99,
  track_count: 1,
  audio_filename_template: "{mem:03}_{track}.WAV",
  audio_folder_template: "ROLAND/WAVE/{mem:03}_{track}",
  audio: { sample_rate: 44100, channels: 2, bit_depth: 32, padding_bytes: 4096 },
  storage_link: null,
  firmware: [],
  sections,
};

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

/** A memory's detail with the given raw values ("SECTION/Field" → raw). */
export function detail(index: number, raws: Record<string, string> = {}): MemoryDetail {
  const base: Record<string, string> = { "TRACK1/PlyLvl": "100", "TRACK1/WavStat": "1", "TRACK1/Func": "0", "MASTER/Tempo": "1200", "MASTER/DubMode": "0", "MASTER/ToneLow": "10" };
  const all = { ...base, ...raws };
  return {
    index,
    fields: Object.entries(all).map(([key, raw]) => {
      const [section, name] = key.split("/");
      return { section, name, raw, display: null };
    }),
  };
}
