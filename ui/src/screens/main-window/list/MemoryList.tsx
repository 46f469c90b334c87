import { flexRender, getCoreRowModel, useReactTable } from "@tanstack/react-table";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Table, TableBody, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import type { MemoryRow, SongView } from "@/lib/api/types";
import { mergeClasses } from "@/lib/utils";
import { columnIds, columnWidths, memoryColumns, rightAligned, type ColumnId } from "./columns";
import { listItems, songEnds } from "./items";
import { MemoryRowView, type RowHandlers } from "./MemoryRowView";
import type { BatchMode } from "./selection";
import { SongHeaderRow } from "./SongHeaderRow";
import { scrollAfterFold, scrollToShow } from "./stuck-header";
import { useStuckHeaders } from "./use-stuck-headers";

export interface MemoryListProps {
  rows: MemoryRow[];
  selectedIndex: number | null;
  onSelect: (index: number) => void;
  onOpenDetail: (index: number) => void;
  /** Every change puts the focus back on the selected row. */
  devolverFoco: number;
  seleccion?: readonly number[];
  onSeleccionLote?: (index: number, mode: BatchMode) => void;
  songs?: readonly SongView[];
  onRenombrarCancion?: (song: SongView) => void;
  onDesagruparCancion?: (song: SongView) => void;
  onSoltarAudio?: (index: number) => void;
  filaSobrevolada?: number | null;
  onSobrevolarFila?: (index: number | null) => void;
}

const NO_SONGS: readonly SongView[] = [];
const NO_BATCH: readonly number[] = [];
const coreRowModel = getCoreRowModel<MemoryRow>();

/** The memories of the open scene, one row each, with the songs as foldable headers above them. */
export function MemoryList(props: MemoryListProps) {
  const {
    rows,
    selectedIndex,
    devolverFoco,
    seleccion = NO_BATCH,
    songs = NO_SONGS,
    onSoltarAudio,
    filaSobrevolada = null,
    onRenombrarCancion,
    onDesagruparCancion,
  } = props;
  const { t, i18n } = useTranslation();
  const locale = i18n.resolvedLanguage ?? i18n.language;
  const columns = useMemo(() => memoryColumns(t, locale), [t, locale]);
  const table = useReactTable({ data: rows, columns, getRowId: (r) => String(r.index), getCoreRowModel: coreRowModel });
  const rowsById = table.getRowModel().rowsById;

  const [folded, setFolded] = useState<ReadonlySet<number>>(() => new Set());
  // The song folded or unfolded from its header, whose header must stay in view once the list has
  // changed under it.
  const foldedFrom = useRef<number | null>(null);
  const toggleFold = useCallback((song: SongView) => {
    foldedFrom.current = song.id;
    setFolded((prev) => {
      const next = new Set(prev);
      if (!next.delete(song.id)) next.add(song.id);
      return next;
    });
  }, []);

  const items = useMemo(() => listItems(rows, songs, folded), [rows, songs, folded]);
  // The arrows step through the memories on screen: those of a folded song are passed over, or
  // the selection would move onto a row that cannot take the focus and the next key would start
  // again from the same row.
  const order = useMemo(() => items.flatMap((it) => (it.tipo === "memoria" ? [it.fila.index] : [])), [items]);
  const batch = useMemo(() => new Set(seleccion), [seleccion]);
  const ends = useMemo(() => songEnds(items), [items]);

  // Handlers read the latest props through this ref, so they stay the same object and rows keep their memo.
  const latest = useRef({ props, order });
  latest.current = { props, order };
  const rowElements = useRef(new Map<number, HTMLTableRowElement>());
  const handlers = useMemo<RowHandlers>(
    () => ({
      click(index, e) {
        const { onSeleccionLote, onOpenDetail } = latest.current.props;
        if (onSeleccionLote && (e.shiftKey || e.metaKey || e.ctrlKey)) {
          e.preventDefault();
          onSeleccionLote(index, e.shiftKey ? "range" : "toggle");
          return;
        }
        onOpenDetail(index);
      },
      keyDown(index, e) {
        const { props: p, order: visible } = latest.current;
        if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          const at = visible.indexOf(index);
          if (at < 0) return;
          const next = visible[at + (e.key === "ArrowDown" ? 1 : -1)];
          if (next === undefined) return;
          p.onSelect(next);
          if (e.shiftKey && p.onSeleccionLote) p.onSeleccionLote(next, "range");
        } else if (e.key === "Enter") {
          e.preventDefault();
          p.onOpenDetail(index);
        } else if (e.key === " " && p.onSeleccionLote) {
          e.preventDefault();
          p.onSeleccionLote(index, "toggle");
        }
      },
      dragOver(index, e) {
        const p = latest.current.props;
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
        if ((p.filaSobrevolada ?? null) !== index) p.onSobrevolarFila?.(index);
      },
      dragLeave(index, e) {
        const p = latest.current.props;
        // Moving between the cells of one row is no leaving.
        if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
        if ((p.filaSobrevolada ?? null) === index) p.onSobrevolarFila?.(null);
      },
      drop(index, e) {
        const p = latest.current.props;
        e.preventDefault();
        p.onSobrevolarFila?.(null);
        p.onSoltarAudio?.(index);
      },
      register(index, el) {
        rowElements.current.set(index, el);
      },
      unregister(index, el) {
        if (rowElements.current.get(index) === el) rowElements.current.delete(index);
      },
    }),
    [],
  );

  const tableElement = useRef<HTMLTableElement>(null);
  // Before the headers are placed, so they are placed for the new offset.
  useLayoutEffect(() => {
    const id = foldedFrom.current;
    foldedFrom.current = null;
    const scroller = tableElement.current?.parentElement;
    const header = id === null ? null : tableElement.current?.querySelector(`tr[data-cancion="${id}"]`);
    if (!scroller || !header) return;
    const top = scrollAfterFold(scroller.scrollTop, placeIn(scroller, header).top);
    if (top !== scroller.scrollTop) scroller.scrollTop = top;
  }, [folded]);
  useStuckHeaders(tableElement, ends, rowElements);

  // The selected row takes the focus when the selection moves while the focus is in the list (the
  // arrows), when asked through devolverFoco (the detail panel closed), or when nothing holds the
  // focus. Otherwise the focus stays where it is: an opening panel or dialog keeps it.
  const container = useRef<HTMLDivElement>(null);
  const seenReturn = useRef(devolverFoco);
  useEffect(() => {
    const asked = seenReturn.current !== devolverFoco;
    seenReturn.current = devolverFoco;
    if (selectedIndex === null) return;
    const row = rowElements.current.get(selectedIndex);
    if (!row || row === document.activeElement) return;
    const active = document.activeElement;
    const focusFree = !active || active === document.body;
    if (!(asked || focusFree || container.current?.contains(active))) return;
    row.focus({ preventScroll: true });
    // The list scrolls by itself: the row shows whole, and a row of a song shows below where its
    // header is drawn at the top.
    const scroller = tableElement.current?.parentElement;
    if (!scroller || scroller.clientHeight === 0) return;
    const song = items.find((it) => it.tipo === "memoria" && it.fila.index === selectedIndex)?.song;
    const header = song ? tableElement.current?.querySelector(`tr[data-cancion="${song.id}"]`) : null;
    const covered = header ? header.getBoundingClientRect().height : 0;
    const view = { top: scroller.scrollTop, height: scroller.clientHeight };
    const top = scrollToShow(placeIn(scroller, row), view, covered);
    if (top !== view.top) scroller.scrollTop = top;
  }, [selectedIndex, devolverFoco]);

  // While the selected memory lies in a folded song every row is a tab stop, so Tab still reaches the list.
  const selectionShown = selectedIndex !== null && order.includes(selectedIndex);
  return (
    <div ref={container} className="h-full min-h-0 flex-1 px-2 [&>div]:h-full">
      <Table
        ref={tableElement}
        role="grid"
        aria-multiselectable={props.onSeleccionLote ? true : undefined}
        className="table-fixed border-separate border-spacing-0"
      >
        <colgroup>
          {columnIds.map((id) => (
            <col key={id} style={{ width: columnWidths[id] ?? undefined }} />
          ))}
        </colgroup>
        <TableHeader>
          {table.getHeaderGroups().map((group) => (
            <TableRow key={group.id} className="hover:bg-transparent">
              {group.headers.map((header) => (
                <TableHead
                  key={header.id}
                  className={mergeClasses(
                    "h-auto border-b py-3 text-xs font-normal",
                    rightAligned.has(header.column.id as ColumnId) && "text-right",
                  )}
                >
                  {flexRender(header.column.columnDef.header, header.getContext())}
                </TableHead>
              ))}
            </TableRow>
          ))}
        </TableHeader>
        <TableBody>
          {items.map((item) => {
            if (item.tipo === "cancion") {
              return (
                <SongHeaderRow
                  key={`cancion-${item.song.id}`}
                  song={item.song}
                  plegada={folded.has(item.song.id)}
                  columnas={columnIds.length}
                  onPlegar={toggleFold}
                  onRenombrar={onRenombrarCancion}
                  onDesagrupar={onDesagruparCancion}
                />
              );
            }
            const index = item.fila.index;
            const row = rowsById[String(index)];
            if (!row) return null;
            return (
              <MemoryRowView
                key={index}
                fila={item.fila}
                row={row}
                columnas={columns}
                selected={index === selectedIndex}
                enLote={batch.has(index)}
                enCancion={item.song !== null}
                zonaActiva={index === filaSobrevolada}
                tabStop={!selectionShown || index === selectedIndex}
                aceptaSoltar={onSoltarAudio !== undefined}
                handlers={handlers}
              />
            );
          })}
        </TableBody>
      </Table>
    </div>
  );
}

/** Where an element stands in the content of the scrolling area, in the units of its scroll offset. */
function placeIn(scroller: HTMLElement, element: Element): { top: number; bottom: number } {
  const origin = scroller.getBoundingClientRect().top + scroller.clientTop - scroller.scrollTop;
  const rect = element.getBoundingClientRect();
  return { top: rect.top - origin, bottom: rect.bottom - origin };
}
