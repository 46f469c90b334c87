import { createColumnHelper, type ColumnDef } from "@tanstack/react-table";
import type { TFunction } from "i18next";
import type { MemoryRow } from "@/lib/api/types";
import { formatCount, formatDuration, formatTempo } from "@/lib/format";
import { AudioCell } from "./AudioCell";

export type ColumnId = "number" | "name" | "audio" | "tempo" | "measure" | "pattern" | "duration";

export const columnIds: readonly ColumnId[] = ["number", "name", "audio", "tempo", "measure", "pattern", "duration"];

/** Fixed widths in pixels; the name column (null) takes what is left. */
export const columnWidths: Record<ColumnId, number | null> = {
  number: 48,
  name: null,
  audio: 200,
  tempo: 100,
  measure: 84,
  pattern: 108,
  duration: 100,
};

export const rightAligned: ReadonlySet<ColumnId> = new Set<ColumnId>(["tempo", "measure", "duration"]);
export const monospaced: ReadonlySet<ColumnId> = new Set<ColumnId>(["number", "tempo", "measure", "duration"]);

export function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

export function displayName(name: string, unnamed: string): string {
  const trimmed = name.trim();
  return trimmed === "" ? unnamed : trimmed;
}

const helper = createColumnHelper<MemoryRow>();

/** The table model's columns; their cells depend only on the row and the language. */
export function memoryColumns(t: TFunction, locale: string): ColumnDef<MemoryRow, unknown>[] {
  const columns = [
    helper.accessor("index", { id: "number", header: () => t("column.number"), cell: (c) => pad2(c.getValue()) }),
    helper.accessor("name", {
      id: "name",
      header: () => t("column.name"),
      cell: (c) => displayName(c.getValue(), t("memory.unnamed")),
    }),
    helper.display({ id: "audio", header: () => t("column.audio"), cell: (c) => <AudioCell fila={c.row.original} /> }),
    helper.accessor("tempo_tenths", {
      id: "tempo",
      header: () => t("column.tempo"),
      cell: (c) => formatTempo(c.getValue(), locale),
    }),
    helper.accessor("measure_length", {
      id: "measure",
      header: () => t("column.measure"),
      cell: (c) => formatCount(c.getValue()),
    }),
    helper.accessor("pattern", { id: "pattern", header: () => t("column.pattern"), cell: (c) => c.getValue() ?? "—" }),
    helper.accessor("duration_seconds", {
      id: "duration",
      header: () => t("column.duration"),
      cell: (c) => formatDuration(c.getValue(), locale, t("memory.noDuration")),
    }),
  ];
  return columns as ColumnDef<MemoryRow, unknown>[];
}
