// How a profile field's raw RC0 text is shown and which range it admits. The editors convert raw
// values themselves (the back end's "display" text is not used) so that the shown text, the range
// and what is sent back all follow one rule.
import type { FieldDef, FieldValue, SectionDef } from "@/lib/api/types";
import { decimalSeparator, tenthsText } from "@/lib/format";

/** Leading blanks, an optional sign and digits; reading stops at the first other character. */
export function readWholeNumber(raw: string): number | null {
  const match = /^\s*([+-]?\d+)/.exec(raw);
  return match ? Number(match[1]) : null;
}

function isTenths(campo: FieldDef): boolean {
  return campo.unit === "tenths_bpm";
}

/** The displayed form with "." as decimal point: raw 1200 of TEMPO gives 120.0, raw 0 with offset 1 gives 1. */
export function rawToDisplay(campo: FieldDef, raw: string): string {
  const n = readWholeNumber(raw);
  if (n === null) return raw;
  const v = n + (campo.display_offset ?? 0);
  return isTenths(campo) ? tenthsText(v, ".") : String(v);
}

/** The admitted range in displayed form, "40,0–300,0" for TEMPO in Spanish; empty without bounds. */
export function rangeText(campo: FieldDef, locale: string): string {
  if (campo.min === null && campo.max === null) return "";
  const offset = campo.display_offset ?? 0;
  const separator = decimalSeparator(locale);
  const bound = (b: number | null) => {
    if (b === null) return "";
    const v = b + offset;
    return isTenths(campo) ? tenthsText(v, separator) : String(v);
  };
  return `${bound(campo.min)}–${bound(campo.max)}`;
}

/** The id of a field's row and control. */
export function fieldId(seccion: string, campo: string): string {
  return `campo-${seccion}-${campo}`;
}

export const NAME_FIELD_ID = "campo-nombre";

/** Raw texts keyed by section name, "/" and field name. */
export type ValueMap = ReadonlyMap<string, string>;

export function valueKey(seccion: string, campo: string): string {
  return `${seccion}/${campo}`;
}

export function valueMap(valores: readonly FieldValue[]): ValueMap {
  return new Map(valores.map((v) => [valueKey(v.section, v.name), v.raw]));
}

/** The first memory section holding the name's characters, with the name's length. */
export function nameSectionOf(secciones: readonly SectionDef[]): { seccion: SectionDef; maximo: number } | null {
  for (const seccion of secciones) {
    if (seccion.scope !== "memory") continue;
    const maximo = seccion.fields.filter((f) => f.role === "name_char").length;
    if (maximo > 0) return { seccion, maximo };
  }
  return null;
}
