import { useLayoutEffect, useRef, type RefObject } from "react";
import type { SongView } from "@/lib/api/types";
import { headerShift, type SongSpan } from "./stuck-header";

interface Placed {
  cell: HTMLTableCellElement;
  span: SongSpan;
  shift: number;
}

interface Geometry {
  /** The table's top in the scrolling area's content. */
  tableTop: number;
  headers: Placed[];
}

/**
 * Keeps the header of the song being scrolled through at the top of the scrolling area. The engine
 * confines a sticky table cell to the whole table, not to its song, so the header cell is moved with
 * a transform instead, clamped to its song (`headerShift`). The places are measured only when the
 * table changes size or the songs' spans change; a scroll reads the scroll offset and then writes
 * the transforms that changed, once per frame.
 */
export function useStuckHeaders(
  table: RefObject<HTMLTableElement>,
  ends: readonly { song: SongView; last: number | null }[],
  rowElements: RefObject<Map<number, HTMLTableRowElement>>,
): void {
  const geometry = useRef<Geometry | null>(null);
  // Every edit brings new items; the headers are measured again only when the songs, their ranges
  // or their folds change (a change of the table's size is seen by the observer).
  const latestEnds = useRef(ends);
  latestEnds.current = ends;
  const spans = ends.map(({ song, last }) => `${song.id}:${song.first}-${song.last}:${last}`).join(",");

  useLayoutEffect(() => {
    const tableEl = table.current;
    const scroller = tableEl?.parentElement;
    if (!tableEl || !scroller) return;
    let frame = 0;
    let stale = true;

    const measure = (): Geometry => {
      // Moved cells keep their old shift until written again: the spans are read from the rows,
      // which are never moved.
      const old = new Map(geometry.current?.headers.map((h) => [h.cell, h.shift]));
      const tableRect = tableEl.getBoundingClientRect();
      const headers: Placed[] = [];
      for (const { song, last } of latestEnds.current) {
        const header = tableEl.querySelector<HTMLTableRowElement>(`tr[data-cancion="${song.id}"]`);
        const cell = header?.cells[0];
        if (!header || !cell) continue;
        const own = header.getBoundingClientRect();
        const lastRow = last === null ? undefined : rowElements.current?.get(last);
        const bottom = (lastRow ? lastRow.getBoundingClientRect().bottom : own.bottom) - tableRect.top;
        headers.push({ cell, span: { top: own.top - tableRect.top, height: own.height, bottom }, shift: old.get(cell) ?? 0 });
      }
      const tableTop = tableRect.top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      return { tableTop, headers };
    };

    const update = () => {
      frame = 0;
      // Every read comes before the first write.
      if (stale || !geometry.current) {
        geometry.current = measure();
        stale = false;
      }
      const { tableTop, headers } = geometry.current;
      const viewTop = scroller.scrollTop - tableTop;
      for (const placed of headers) {
        const shift = headerShift(placed.span, viewTop);
        if (shift === placed.shift) continue;
        placed.shift = shift;
        placed.cell.style.transform = shift === 0 ? "" : `translateY(${shift}px)`;
      }
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    const remeasure = () => {
      stale = true;
      schedule();
    };

    // The spans just changed: place the headers before the next paint.
    update();
    scroller.addEventListener("scroll", schedule, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(remeasure);
    observer?.observe(tableEl);
    return () => {
      scroller.removeEventListener("scroll", schedule);
      observer?.disconnect();
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [table, spans, rowElements]);
}
