import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import * as format from "@/lib/format";
import type { SongView } from "@/lib/api/types";
import { rows } from "@/test/fixtures";
import { MemoryList, type MemoryListProps } from "./MemoryList";

// Every drawn row formats its measure once: the calls tell which rows were drawn.
vi.mock("@/lib/format", async (actual) => {
  const real = await actual<typeof format>();
  return { ...real, formatCount: vi.fn(real.formatCount) };
});
const drawn = () => vi.mocked(format.formatCount).mock.calls.length;

const rows99 = rows(99).map((r) => ({ ...r, name: `Memory ${r.index}`, measure_length: r.index }));
const song: SongView = { id: 1, name: "Song", first: 10, last: 12 };

function renderList(props: Partial<MemoryListProps> = {}) {
  const base: MemoryListProps = {
    rows: rows99,
    selectedIndex: 3,
    onSelect: () => {},
    onOpenDetail: () => {},
    devolverFoco: 0,
    seleccion: [],
    songs: [song],
    filaSobrevolada: null,
    ...props,
  };
  const view = render(<MemoryList {...base} />);
  let current = base;
  return (more: Partial<MemoryListProps>) => {
    current = { ...current, ...more };
    vi.mocked(format.formatCount).mockClear();
    view.rerender(<MemoryList {...current} />);
    return drawn();
  };
}

describe("MemoryList redraws", () => {
  beforeEach(() => vi.mocked(format.formatCount).mockClear());
  afterEach(async () => {
    await act(() => i18n.changeLanguage("en"));
  });

  it("draws only the row whose object changed when the rows arrive as a new array", () => {
    const rerender = renderList();
    const edited = rows99.map((r) => (r.index === 40 ? { ...r, name: "NEW", measure_length: 7 } : r));
    expect(rerender({ rows: edited })).toBe(1);
    expect(document.querySelector('[data-memoria="40"]')?.textContent).toContain("NEW");
    // The same rows again, in a new array, draw nothing.
    expect(rerender({ rows: [...edited] })).toBe(0);
  });

  it.each<[string, Partial<MemoryListProps>, number]>([
    ["the selection moves: the old and the new selected rows", { selectedIndex: 4 }, 2],
    ["the batch grows by one", { seleccion: [20] }, 1],
    ["a file hovers a row", { filaSobrevolada: 30 }, 1],
    ["a song takes one more memory", { songs: [{ ...song, last: 13 }] }, 1],
  ])("draws only the rows whose marks change when %s", (_, change, rowsDrawn) => {
    const rerender = renderList();
    expect(rerender(change)).toBe(rowsDrawn);
  });

  it("draws every row again when the language changes", async () => {
    renderList();
    vi.mocked(format.formatCount).mockClear();
    await act(() => i18n.changeLanguage("es"));
    expect(drawn()).toBe(99);
  });
});
