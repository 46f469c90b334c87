import { flexRender, type Row } from "@tanstack/react-table";
import { memo, useLayoutEffect, useRef, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";
import { TableCell, TableRow } from "@/components/ui/table";
import type { MemoryRow } from "@/lib/api/types";
import { mergeClasses } from "@/lib/utils";
import { monospaced, rightAligned, type ColumnId } from "./columns";

/** One set of handlers for every row, stable for the list's life, so a row redraws only when its own marks change. */
export interface RowHandlers {
  click(index: number, e: MouseEvent<HTMLTableRowElement>): void;
  keyDown(index: number, e: KeyboardEvent<HTMLTableRowElement>): void;
  dragOver(index: number, e: DragEvent<HTMLTableRowElement>): void;
  dragLeave(index: number, e: DragEvent<HTMLTableRowElement>): void;
  drop(index: number, e: DragEvent<HTMLTableRowElement>): void;
  register(index: number, el: HTMLTableRowElement): void;
  unregister(index: number, el: HTMLTableRowElement): void;
}

export interface MemoryRowViewProps {
  fila: MemoryRow;
  /** The table model's row; its cells are built only when this row draws (see `sameRow`). */
  row: Row<MemoryRow>;
  /** The columns the cells come from: they change with the language. */
  columnas: readonly unknown[];
  selected: boolean;
  enLote: boolean;
  enCancion: boolean;
  zonaActiva: boolean;
  tabStop: boolean;
  aceptaSoltar: boolean;
  handlers: RowHandlers;
}

// Each cell is its own stacking layer: the hover tint sits under the text (::before) and the focus or
// drop lines over it (::after), so the tint never dims them. The row itself draws nothing, since
// positioned cells would paint over anything drawn on it.
const HOVER_TINT =
  "before:pointer-events-none before:absolute before:inset-0 before:-z-10 before:rounded-[inherit] before:bg-muted before:opacity-0 group-hover/row:before:opacity-60";
// A line of the background colour keeps neighbouring highlighted rows apart.
const HIGHLIGHT = "bg-accent shadow-[inset_0_1px_0_var(--background),inset_0_-1px_0_var(--background)]";
const LINES = "after:pointer-events-none after:absolute after:inset-0 after:rounded-[inherit]";
const FOCUS_LINE: Record<Position, string> = {
  first: "group-focus-visible/row:after:shadow-[inset_0_1px_0_var(--ring),inset_0_-1px_0_var(--ring),inset_1px_0_0_var(--ring)]",
  middle: "group-focus-visible/row:after:shadow-[inset_0_1px_0_var(--ring),inset_0_-1px_0_var(--ring)]",
  last: "group-focus-visible/row:after:shadow-[inset_0_1px_0_var(--ring),inset_0_-1px_0_var(--ring),inset_-1px_0_0_var(--ring)]",
};
// The outline of the row under a dragged file: 2 px wide, 2 px inside the row's edge.
const DROP_LINE: Record<Position, string> = {
  first: "after:inset-y-0.5 after:left-0.5 after:shadow-[inset_0_2px_0_var(--ring),inset_0_-2px_0_var(--ring),inset_2px_0_0_var(--ring)]",
  middle: "after:inset-y-0.5 after:shadow-[inset_0_2px_0_var(--ring),inset_0_-2px_0_var(--ring)]",
  last: "after:inset-y-0.5 after:right-0.5 after:shadow-[inset_0_2px_0_var(--ring),inset_0_-2px_0_var(--ring),inset_-2px_0_0_var(--ring)]",
};

type Position = "first" | "middle" | "last";

// The few combinations of a cell's classes, merged once each rather than for every cell drawn.
const cellClassCache = new Map<string, string>();

function cellClasses(
  id: ColumnId,
  position: Position,
  fila: MemoryRow,
  highlighted: boolean,
  enCancion: boolean,
  zonaActiva: boolean,
): string {
  const key = `${id}|${position}|${fila.has_audio}|${highlighted}|${enCancion}|${zonaActiva}`;
  let classes = cellClassCache.get(key);
  if (classes === undefined) {
    classes = mergeCellClasses(id, position, fila.has_audio, highlighted, enCancion, zonaActiva);
    cellClassCache.set(key, classes);
  }
  return classes;
}

function mergeCellClasses(
  id: ColumnId,
  position: Position,
  hasAudio: boolean,
  highlighted: boolean,
  enCancion: boolean,
  zonaActiva: boolean,
): string {
  return mergeClasses(
    "relative z-0 py-0",
    highlighted ? HIGHLIGHT : HOVER_TINT,
    LINES,
    zonaActiva ? DROP_LINE[position] : FOCUS_LINE[position],
    position === "first" && "rounded-l-lg",
    position === "last" && "rounded-r-lg",
    monospaced.has(id) ? "tabular font-mono text-[13px] font-normal tracking-[var(--mono-tracking)]" : "tracking-[var(--tracking)]",
    rightAligned.has(id) && "text-right",
    id === "number" && "font-bold",
    id === "name" && "truncate",
    id === "name" && hasAudio && "font-medium",
    enCancion && (id === "number" || id === "name") && "pl-8",
  );
}

const ROW_WITH_AUDIO = mergeClasses(
  "group/row h-row-h-compact scroll-mt-group-h cursor-pointer select-none border-0 text-row hover:bg-transparent data-[state=selected]:bg-transparent",
  "text-foreground",
  "outline-none",
);
const ROW_EMPTY = mergeClasses(
  "group/row h-row-h-compact scroll-mt-group-h cursor-pointer select-none border-0 text-row hover:bg-transparent data-[state=selected]:bg-transparent",
  "text-muted-foreground",
  "outline-none",
);

/**
 * The table model hands out new rows and cells whenever the rows array is new, though an unchanged
 * `MemoryRow` object draws the same: the row compares what it draws from, not the model's row.
 */
function sameRow(prev: MemoryRowViewProps, next: MemoryRowViewProps): boolean {
  return (
    prev.fila === next.fila &&
    prev.columnas === next.columnas &&
    prev.selected === next.selected &&
    prev.enLote === next.enLote &&
    prev.enCancion === next.enCancion &&
    prev.zonaActiva === next.zonaActiva &&
    prev.tabStop === next.tabStop &&
    prev.aceptaSoltar === next.aceptaSoltar &&
    prev.handlers === next.handlers
  );
}

export const MemoryRowView = memo(function MemoryRowView({
  fila,
  row,
  selected,
  enLote,
  enCancion,
  zonaActiva,
  tabStop,
  aceptaSoltar,
  handlers,
}: MemoryRowViewProps) {
  const element = useRef<HTMLTableRowElement>(null);
  const index = fila.index;
  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    handlers.register(index, node);
    return () => handlers.unregister(index, node);
  }, [index, handlers]);

  const highlighted = selected || enLote;
  const cells = row.getVisibleCells();
  return (
    <TableRow
      ref={element}
      data-memoria={index}
      data-state={selected ? "selected" : undefined}
      data-en-lote={enLote ? "true" : undefined}
      data-en-cancion={enCancion ? "true" : undefined}
      data-zona-activa={zonaActiva ? "true" : undefined}
      aria-selected={highlighted}
      tabIndex={tabStop ? 0 : -1}
      className={fila.has_audio ? ROW_WITH_AUDIO : ROW_EMPTY}
      onClick={(e) => handlers.click(index, e)}
      onKeyDown={(e) => handlers.keyDown(index, e)}
      onDragOver={aceptaSoltar ? (e) => handlers.dragOver(index, e) : undefined}
      onDragLeave={aceptaSoltar ? (e) => handlers.dragLeave(index, e) : undefined}
      onDrop={aceptaSoltar ? (e) => handlers.drop(index, e) : undefined}
    >
      {cells.map((cell, i) => (
        <TableCell
          key={cell.column.id}
          className={cellClasses(
            cell.column.id as ColumnId,
            i === 0 ? "first" : i === cells.length - 1 ? "last" : "middle",
            fila,
            highlighted,
            enCancion,
            zonaActiva,
          )}
        >
          {selected && cell.column.id === "number" && (
            <span aria-hidden="true" className="absolute bottom-2 left-0 top-2 w-[3px] rounded-full bg-primary-text" />
          )}
          {flexRender(cell.column.columnDef.cell, cell.getContext())}
        </TableCell>
      ))}
    </TableRow>
  );
}, sameRow);
