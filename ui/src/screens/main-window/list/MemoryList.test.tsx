import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import type { AudioIssue, MemoryRow, SongView } from "@/lib/api/types";
import { AudioCell } from "./AudioCell";
import { MemoryList, type MemoryListProps } from "./MemoryList";
import { applyBatchGesture, type BatchSelection } from "./selection";
import { row as fixtureRow } from "@/test/fixtures";

const row = (index: number, extra: Partial<MemoryRow> = {}) => fixtureRow(index, { name: `Memory ${index}`, tempo_tenths: null, measure_length: null, ...extra });

const tenRows = Array.from({ length: 10 }, (_, i) => row(i + 1));

function memoryRow(index: number): HTMLElement {
  const el = document.querySelector<HTMLElement>(`[data-memoria="${index}"]`);
  if (!el) throw new Error(`no row for memory ${index}`);
  return el;
}

const cellsOf = (index: number) => Array.from(memoryRow(index).querySelectorAll("td"));

function renderList(props: Partial<MemoryListProps> = {}) {
  const all: MemoryListProps = {
    rows: tenRows,
    selectedIndex: null,
    onSelect: vi.fn(),
    onOpenDetail: vi.fn(),
    devolverFoco: 0,
    ...props,
  };
  const view = render(<MemoryList {...all} />);
  return { ...view, props: all, rerenderWith: (more: Partial<MemoryListProps>) => view.rerender(<MemoryList {...all} {...more} />) };
}

/** The list wired as the main window wires it: one owner of the selection and the batch. */
function Host({ rows = tenRows, songs, onOpenDetail }: { rows?: MemoryRow[]; songs?: SongView[]; onOpenDetail?: (n: number) => void }) {
  const [selectedIndex, setSelected] = useState<number | null>(null);
  const [batch, setBatch] = useState<BatchSelection>({ selection: [], selectionAnchor: null });
  return (
    <>
      <MemoryList
        rows={rows}
        songs={songs}
        selectedIndex={selectedIndex}
        onSelect={setSelected}
        onOpenDetail={(n) => {
          setSelected(n);
          setBatch({ selection: [], selectionAnchor: n });
          onOpenDetail?.(n);
        }}
        devolverFoco={0}
        seleccion={batch.selection}
        onSeleccionLote={(n, mode) => setBatch((b) => applyBatchGesture(b, n, mode))}
      />
      <output data-testid="batch">{batch.selection.join(",")}</output>
    </>
  );
}

const batchText = () => screen.getByTestId("batch").textContent;

describe("MemoryList cells", () => {
  it("shows each column in display form and a dash for what is unknown", () => {
    renderList({
      rows: [
        row(7, { name: "  Verse A  ", has_audio: true, tempo_tenths: 1205, measure_length: 4, pattern: "ROCK 1", duration_seconds: 75.36 }),
        row(12, { name: "   " }),
      ],
    });
    const cells = (n: number) => cellsOf(n).map((c) => c.textContent);
    expect(cells(7)).toEqual(["07", "Verse A", "with loop", "120.5", "4", "ROCK 1", "1:15.4"]);
    expect(cells(12)).toEqual(["12", "Unnamed", "empty", "—", "—", "—", "—"]);
  });

  it("writes tempo and duration with the language's decimal separator", async () => {
    await act(() => i18n.changeLanguage("es"));
    renderList({ rows: [row(1, { tempo_tenths: 1200, duration_seconds: 2 })] });
    const cells = cellsOf(1);
    expect(cells[3]).toHaveTextContent("120,0");
    expect(cells[6]).toHaveTextContent("0:02,0");
  });
});

describe("MemoryList marks", () => {
  it("marks the selected row, the batch, the hovered drop target and the tab stops", () => {
    const { rerenderWith } = renderList();
    expect(tenRows.every((r) => memoryRow(r.index).tabIndex === 0)).toBe(true);

    rerenderWith({ selectedIndex: 3, seleccion: [5, 6], filaSobrevolada: 8 });
    expect(memoryRow(3)).toHaveAttribute("data-state", "selected");
    expect(memoryRow(3)).toHaveAttribute("aria-selected", "true");
    expect(memoryRow(5)).toHaveAttribute("data-en-lote", "true");
    expect(memoryRow(6)).toHaveAttribute("aria-selected", "true");
    expect(memoryRow(4)).toHaveAttribute("aria-selected", "false");
    expect(memoryRow(4)).not.toHaveAttribute("data-en-lote");
    expect(tenRows.filter((r) => memoryRow(r.index).tabIndex === 0).map((r) => r.index)).toEqual([3]);
    expect(memoryRow(8)).toHaveAttribute("data-zona-activa", "true");

    rerenderWith({ selectedIndex: 3, seleccion: [5, 6], filaSobrevolada: 9 });
    expect(memoryRow(8)).not.toHaveAttribute("data-zona-activa");
    expect(memoryRow(9)).toHaveAttribute("data-zona-activa", "true");
  });
});

describe("MemoryList keys", () => {
  it.each([
    // key, shift, with batch callback, onSelect, onSeleccionLote, onOpenDetail
    ["ArrowDown", false, true, 5, null, null],
    ["ArrowUp", false, true, 3, null, null],
    ["ArrowDown", true, true, 5, [5, "range"], null],
    ["ArrowUp", true, true, 3, [3, "range"], null],
    ["ArrowDown", true, false, 5, null, null],
    ["Enter", false, true, null, null, 4],
    [" ", false, true, null, [4, "toggle"], null],
    [" ", false, false, null, null, null],
    ["a", false, true, null, null, null],
  ] as const)("%s (shift %s, batch %s) from memory 4", (key, shiftKey, withBatch, select, batch, open) => {
    const onSeleccionLote = vi.fn();
    const { props } = renderList({ selectedIndex: 4, onSeleccionLote: withBatch ? onSeleccionLote : undefined });
    const notCancelled = fireEvent.keyDown(memoryRow(4), { key, shiftKey });
    expect(props.onSelect).toHaveBeenCalledTimes(select === null ? 0 : 1);
    if (select !== null) expect(props.onSelect).toHaveBeenCalledWith(select);
    expect(onSeleccionLote.mock.calls).toEqual(batch === null ? [] : [batch]);
    expect(props.onOpenDetail).toHaveBeenCalledTimes(open === null ? 0 : 1);
    if (open !== null) expect(props.onOpenDetail).toHaveBeenCalledWith(open);
    const handled = select !== null || batch !== null || open !== null || key.startsWith("Arrow");
    expect(notCancelled).toBe(!handled);
  });

  it("stops at both ends of the list", () => {
    const { props } = renderList({ selectedIndex: 1 });
    fireEvent.keyDown(memoryRow(1), { key: "ArrowUp" });
    fireEvent.keyDown(memoryRow(10), { key: "ArrowDown" });
    expect(props.onSelect).not.toHaveBeenCalled();
  });

  it("moves the focus with the selection and builds a range with Shift", () => {
    render(<Host />);
    fireEvent.click(memoryRow(2));
    memoryRow(2).focus();
    fireEvent.keyDown(memoryRow(2), { key: "ArrowDown" });
    expect(memoryRow(3)).toHaveFocus();
    expect(memoryRow(3)).toHaveAttribute("data-state", "selected");
    fireEvent.keyDown(memoryRow(3), { key: "ArrowDown", shiftKey: true });
    fireEvent.keyDown(memoryRow(4), { key: "ArrowDown", shiftKey: true });
    expect(memoryRow(5)).toHaveFocus();
    // The anchor is the memory opened by the click.
    expect(batchText()).toBe("2,3,4,5");
    fireEvent.keyDown(memoryRow(5), { key: " " });
    expect(batchText()).toBe("2,3,4");
  });
});

describe("MemoryList focus", () => {
  function Panel() {
    return <button type="button">panel</button>;
  }

  it("leaves the focus where it is outside the list, and takes it back when asked", () => {
    const { rerender } = render(
      <>
        <MemoryList rows={tenRows} selectedIndex={2} onSelect={vi.fn()} onOpenDetail={vi.fn()} devolverFoco={0} />
        <Panel />
      </>,
    );
    const panel = screen.getByRole("button", { name: "panel" });
    panel.focus();
    // Another memory shown in the open panel: the panel keeps the focus.
    rerender(
      <>
        <MemoryList rows={tenRows} selectedIndex={6} onSelect={vi.fn()} onOpenDetail={vi.fn()} devolverFoco={0} />
        <Panel />
      </>,
    );
    expect(panel).toHaveFocus();
    // The panel closes: the focus returns to the row of the memory that was open.
    rerender(<MemoryList rows={tenRows} selectedIndex={6} onSelect={vi.fn()} onOpenDetail={vi.fn()} devolverFoco={1} />);
    expect(memoryRow(6)).toHaveFocus();
  });

  it("gives the focus to the selected row when the list appears and nothing holds it", () => {
    renderList({ selectedIndex: 9 });
    expect(memoryRow(9)).toHaveFocus();
  });
});

describe("MemoryList clicks", () => {
  it.each([
    ["Shift", { shiftKey: true }, [[4, "range"]]],
    ["Command", { metaKey: true }, [[4, "toggle"]]],
    ["Control", { ctrlKey: true }, [[4, "toggle"]]],
    ["Shift with Command", { shiftKey: true, metaKey: true }, [[4, "range"]]],
    ["no modifier", {}, []],
  ] as const)("a click with %s", (_, modifiers, batch) => {
    const onSeleccionLote = vi.fn();
    const { props } = renderList({ onSeleccionLote });
    const notCancelled = fireEvent.click(memoryRow(4), modifiers);
    expect(onSeleccionLote.mock.calls).toEqual(batch);
    expect(props.onOpenDetail).toHaveBeenCalledTimes(batch.length === 0 ? 1 : 0);
    expect(notCancelled).toBe(batch.length === 0);
  });

  it("opens the detail on a modifier click when there is no batch", () => {
    const { props } = renderList();
    fireEvent.click(memoryRow(4), { metaKey: true });
    expect(props.onOpenDetail).toHaveBeenCalledWith(4);
  });

  it("builds the batch from Shift and Command clicks", () => {
    render(<Host />);
    fireEvent.click(memoryRow(7), { shiftKey: true });
    expect(batchText()).toBe("7");
    fireEvent.click(memoryRow(3), { shiftKey: true });
    expect(batchText()).toBe("3,4,5,6,7");
    fireEvent.click(memoryRow(5), { metaKey: true });
    expect(batchText()).toBe("3,4,6,7");
    fireEvent.click(memoryRow(5), { ctrlKey: true });
    expect(batchText()).toBe("3,4,5,6,7");
    expect(memoryRow(5)).toHaveAttribute("data-en-lote", "true");
    fireEvent.click(memoryRow(9));
    expect(batchText()).toBe("");
  });
});

describe("MemoryList songs", () => {
  const songs: SongView[] = [
    { id: 1, name: "Solo", first: 5, last: 5 },
    { id: 2, name: "Chorus", first: 7, last: 9 },
  ];

  it("heads each song with its name and range, and indents its memories", () => {
    renderList({ songs });
    const header = (id: number) => document.querySelector<HTMLElement>(`[data-cancion="${id}"]`)!;
    expect(header(1)).toHaveTextContent("Solo05 · 1 memory");
    expect(header(2)).toHaveTextContent("Chorus07–09 · 3 memories");
    expect(header(2).nextElementSibling).toBe(memoryRow(7));
    expect(memoryRow(8)).toHaveAttribute("data-en-cancion", "true");
    expect(memoryRow(6)).not.toHaveAttribute("data-en-cancion");
    // Without their callbacks a header has no Rename or Ungroup.
    expect(within(header(1)).getAllByRole("button")).toHaveLength(1);
  });

  it("folds a song to its header and unfolds it again", () => {
    renderList({ songs });
    const fold = within(document.querySelector<HTMLElement>('[data-cancion="2"]')!).getByRole("button", { expanded: true });
    fireEvent.click(fold);
    expect(fold).toHaveAttribute("aria-expanded", "false");
    expect([7, 8, 9].map((n) => document.querySelector(`[data-memoria="${n}"]`))).toEqual([null, null, null]);
    expect(memoryRow(10)).toBeInTheDocument();
    fireEvent.click(fold);
    expect(fold).toHaveAttribute("aria-expanded", "true");
    expect(memoryRow(8)).toBeInTheDocument();
  });

  it("steps over a folded song with the arrows", () => {
    const { props } = renderList({ songs, selectedIndex: 6 });
    fireEvent.click(within(document.querySelector<HTMLElement>('[data-cancion="2"]')!).getByRole("button", { expanded: true }));
    fireEvent.keyDown(memoryRow(6), { key: "ArrowDown" });
    fireEvent.keyDown(memoryRow(10), { key: "ArrowUp" });
    expect(vi.mocked(props.onSelect).mock.calls).toEqual([[10], [6]]);
  });

  it("keeps the list reachable with Tab while the selected memory is folded away", () => {
    renderList({ songs, selectedIndex: 8 });
    expect(memoryRow(6).tabIndex).toBe(-1);
    fireEvent.click(within(document.querySelector<HTMLElement>('[data-cancion="2"]')!).getByRole("button", { expanded: true }));
    expect([1, 6, 10].map((n) => memoryRow(n).tabIndex)).toEqual([0, 0, 0]);
  });

  it("reports Rename and Ungroup with the song", () => {
    const onRenombrarCancion = vi.fn();
    const onDesagruparCancion = vi.fn();
    renderList({ songs, onRenombrarCancion, onDesagruparCancion });
    fireEvent.click(document.querySelector('[data-cancion-renombrar="2"]')!);
    fireEvent.click(document.querySelector('[data-cancion-desagrupar="1"]')!);
    expect(onRenombrarCancion).toHaveBeenCalledWith(songs[1]);
    expect(onDesagruparCancion).toHaveBeenCalledWith(songs[0]);
  });
});

describe("MemoryList song headers at the top", () => {
  const songs: SongView[] = [
    { id: 1, name: "Solo", first: 5, last: 5 },
    { id: 2, name: "Chorus", first: 7, last: 9 },
  ];
  // The layout the window would give: the column titles 40 px high, headers 36 px, rows 44 px, the
  // scrolling area's top at 0. Chorus's header then stands at 340 and its rows end at 508.
  const heights = (tr: HTMLTableRowElement) => (tr.parentElement?.tagName === "THEAD" ? 40 : tr.hasAttribute("data-cancion") ? 36 : 44);
  const table = () => document.querySelector("table")!;
  const scroller = () => table().parentElement!;

  function fakeLayout() {
    return vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const scroller = table().parentElement!;
      let top = this === scroller ? 0 : -scroller.scrollTop;
      let height = this === scroller ? 500 : 0;
      for (const tr of Array.from(table().rows)) {
        if (tr === this || tr.contains(this)) {
          height = heights(tr);
          break;
        }
        if (this !== table() && this !== scroller) top += heights(tr);
        else height += heights(tr);
      }
      return DOMRect.fromRect({ x: 0, y: top, width: 800, height });
    });
  }

  async function scrollTo(y: number) {
    scroller().scrollTop = y;
    fireEvent.scroll(scroller());
    await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
  }

  afterEach(() => vi.restoreAllMocks());

  const shiftOf = (id: number) => document.querySelector<HTMLTableRowElement>(`[data-cancion="${id}"]`)!.cells[0].style.transform;

  it("draws the header of the song being scrolled through at the top, and lets it go with the song's last row", async () => {
    fakeLayout();
    renderList({ songs });

    await scrollTo(300);
    expect([shiftOf(1), shiftOf(2)]).toEqual(["translateY(44px)", ""]);
    // Memory 8 at the top: Chorus's header over it.
    await scrollTo(430);
    expect(shiftOf(2)).toBe("translateY(90px)");
    // Memory 9's bottom 28 px under the top: the header's bottom stays on it.
    await scrollTo(480);
    expect(shiftOf(2)).toBe("translateY(132px)");
    // Folded, the song has no rows to stand over.
    fireEvent.click(within(document.querySelector<HTMLElement>('[data-cancion="2"]')!).getByRole("button", { expanded: true }));
    await scrollTo(400);
    expect(shiftOf(2)).toBe("");
    await scrollTo(0);
    expect([shiftOf(1), shiftOf(2)]).toEqual(["", ""]);
  });

  it("keeps the header folded from the top in view, and steps into and out of a song by one row", async () => {
    fakeLayout();
    render(<Host songs={songs} />);
    // The view ends on memory 6's bottom, just above Chorus's header.
    Object.defineProperty(scroller(), "clientHeight", { configurable: true, value: 340 });
    fireEvent.click(memoryRow(6));
    expect(memoryRow(6)).toHaveFocus();
    expect(scroller().scrollTop).toBe(0);
    // Into the song: its header and memory 7 come into view, and no more.
    fireEvent.keyDown(memoryRow(6), { key: "ArrowDown" });
    expect(memoryRow(7)).toHaveFocus();
    expect(scroller().scrollTop).toBe(80);
    // Out of it with memory 7 just under its header at the top: memory 6 comes in above the header.
    await scrollTo(340);
    fireEvent.keyDown(memoryRow(7), { key: "ArrowUp" });
    expect(memoryRow(6)).toHaveFocus();
    expect(scroller().scrollTop).toBe(296);

    // Memory 8 at the top under Chorus's header, which is folded from there: the header comes back
    // to the top in its place.
    await scrollTo(430);
    expect(shiftOf(2)).toBe("translateY(90px)");
    fireEvent.click(within(document.querySelector<HTMLElement>('[data-cancion="2"]')!).getByRole("button", { expanded: true }));
    expect(scroller().scrollTop).toBe(340);
    expect(shiftOf(2)).toBe("");
  });

  it("measures again when a song starts later in a table of the same height", async () => {
    fakeLayout();
    const { rerenderWith } = renderList({ songs });
    rerenderWith({ songs: [songs[0], { ...songs[1], first: 8 }] });
    // Memory 7 at the top is a loose memory now: Chorus's header, at 384, stays in its place.
    await scrollTo(350);
    expect(shiftOf(2)).toBe("");
    await scrollTo(430);
    expect(shiftOf(2)).toBe("translateY(46px)");
  });
});

describe("MemoryList drops", () => {
  it("marks the row under a drag, clears the mark on leaving and imports on a drop", () => {
    const onSoltarAudio = vi.fn();
    const onSobrevolarFila = vi.fn();
    const { rerenderWith } = renderList({ onSoltarAudio, onSobrevolarFila });
    expect(fireEvent.dragOver(memoryRow(3))).toBe(false);
    expect(onSobrevolarFila).toHaveBeenLastCalledWith(3);
    rerenderWith({ onSoltarAudio, onSobrevolarFila, filaSobrevolada: 3 });
    fireEvent.dragLeave(memoryRow(2));
    expect(onSobrevolarFila).toHaveBeenCalledTimes(1);
    fireEvent.dragLeave(memoryRow(3));
    expect(onSobrevolarFila).toHaveBeenLastCalledWith(null);
    expect(fireEvent.drop(memoryRow(3))).toBe(false);
    expect(onSoltarAudio).toHaveBeenCalledWith(3);
  });

  it("takes no drop without onSoltarAudio", () => {
    renderList();
    expect(fireEvent.dragOver(memoryRow(3))).toBe(true);
  });
});

describe("AudioCell", () => {
  const issue = (audio_issue: AudioIssue) => ({ audio_issue, has_audio: true });
  it.each([
    [
      "a missing file",
      issue({ kind: "missing" }),
      "Missing audio",
      "Memory 7 says it has a loop, but the file is not there.",
      { "data-audio-issue": "missing" },
      false,
    ],
    [
      "a truncated file",
      issue({ kind: "truncated", declared_bytes: 100, actual_bytes: 50 }),
      "Truncated audio",
      "The file for memory 7 is shorter than declared. Probably an interrupted copy.",
      { "data-audio-issue": "truncated" },
      false,
    ],
    [
      "several candidates, also when it needs review",
      { ...issue({ kind: "ambiguous", candidates: 3 }), needs_review: true },
      "Ambiguous audio",
      "The folder for memory 7 holds 3 WAV files. None is picked silently.",
      { "data-audio-issue": "ambiguous" },
      false,
    ],
    [
      "a needed review",
      { has_audio: true, needs_review: true },
      "needs review",
      "This memory's tempo and measures don't match the length of its loop, so the loop will wobble when it plays. Open it and adjust the tempo.",
      { "data-por-revisar": "true" },
      true,
    ],
    ["a loop", { has_audio: true }, "with loop", null, {}, true],
    ["no loop", {}, "empty", null, {}, false],
  ])("shows %s", (_, extra, text, tip, attributes, wave) => {
    const { container } = render(<AudioCell fila={row(7, extra)} />);
    const cell = container.firstElementChild as HTMLElement;
    expect(cell).toHaveTextContent(text);
    if (tip === null) expect(cell).not.toHaveAttribute("title");
    else expect(cell).toHaveAttribute("title", tip);
    for (const [name, value] of Object.entries(attributes)) expect(cell).toHaveAttribute(name, value);
    expect(cell.querySelector("[data-mini-onda]") !== null).toBe(wave);
  });
});
