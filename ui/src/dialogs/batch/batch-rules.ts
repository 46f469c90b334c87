// What the batch dialogs offer and preview: the fields a value can be applied to, their labels and
// starting values, and the names that a rename by pattern gives.
import type { DeviceProfile, FieldDef, SectionDef } from "@/lib/api/types";

export interface BatchField {
  /** Section name, "/", field name. */
  key: string;
  section: SectionDef;
  field: FieldDef;
}

/** Memory settings that one value can be given to: never the name characters, never raw bytes. */
export function batchFields(profile: DeviceProfile): BatchField[] {
  const out: BatchField[] = [];
  for (const section of profile.sections) {
    if (section.scope !== "memory") continue;
    if (section.fields.some((f) => f.role === "name_char")) continue;
    for (const field of section.fields) {
      if (field.kind === "raw") continue;
      out.push({ key: `${section.name}/${field.name}`, section, field });
    }
  }
  return out;
}

export function fieldLabel(field: FieldDef): string {
  return field.label ? field.label : field.name.toUpperCase();
}

/** The raw value the value editor starts from. */
export function batchInitialValue(field: FieldDef): string {
  if (field.default !== null && field.default !== undefined) return String(field.default);
  if (field.min !== null && field.min !== undefined) return String(field.min);
  return "0";
}

// The back end strips ASCII white space only, so the preview does the same.
const TRAILING_BLANKS = /[ \t\n\v\f\r]+$/;

/**
 * The name that a rename by pattern gives the k-th selected memory (k from 1): the prefix cut to
 * leave room for a blank and the number, never the number cut (unless nothing else fits).
 */
export function patternName(prefix: string, k: number, max: number): string {
  const number = String(k);
  if (prefix === "") return number.slice(0, max);
  const room = Math.max(0, max - (number.length + 1));
  const base = prefix.slice(0, room).replace(TRAILING_BLANKS, "");
  return base === "" ? number.slice(0, max) : `${base} ${number}`;
}

/** A selection (ascending, no repeats) with no gaps; one memory is contiguous, none is not. */
export function isContiguous(selection: readonly number[]): boolean {
  if (selection.length === 0) return false;
  return selection.length === selection[selection.length - 1] - selection[0] + 1;
}

/** A memory number as the dialogs show it: two digits at least. */
export const padMemory = (n: number) => String(n).padStart(2, "0");
