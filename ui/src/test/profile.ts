import type { DeviceProfile, FieldDef, SectionDef } from "@/lib/api/types";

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
