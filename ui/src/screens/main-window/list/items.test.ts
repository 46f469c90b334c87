import { describe, expect, it } from "vitest";
import type { SongView } from "@/lib/api/types";
import { rows as memoryRows } from "@/test/fixtures";
import { listItems, songEnds, type ListItem } from "./items";

const rows = memoryRows(7).map((r) => ({ ...r, name: `M${r.index}`, tempo_tenths: null, measure_length: null }));
const intro: SongView = { id: 10, name: "Intro", first: 2, last: 3 };
const verse: SongView = { id: 11, name: "Verse", first: 5, last: 6 };

/** "S<id>" for a header, "<memory>" or "<memory>@<song id>" for a memory. */
function describeItems(items: ListItem[]): string[] {
  return items.map((it) => (it.tipo === "cancion" ? `S${it.song.id}` : `${it.fila.index}${it.song ? `@${it.song.id}` : ""}`));
}

describe("listItems", () => {
  it.each<[string, SongView[], number[], string[]]>([
    ["without songs, one item per row", [], [], ["1", "2", "3", "4", "5", "6", "7"]],
    ["a header stands before the first memory of each song", [intro, verse], [], ["1", "S10", "2@10", "3@10", "4", "S11", "5@11", "6@11", "7"]],
    ["a folded song keeps its header alone", [intro, verse], [10], ["1", "S10", "4", "S11", "5@11", "6@11", "7"]],
    ["a fold of a song that is gone changes nothing", [verse], [10], ["1", "2", "3", "4", "S11", "5@11", "6@11", "7"]],
    [
      "a memory belongs to the first song that holds it",
      [intro, { id: 12, name: "Overlap", first: 3, last: 4 }],
      [],
      ["1", "S10", "2@10", "S12", "3@10", "4@12", "5", "6", "7"],
    ],
    ["a one-memory song at the end", [{ id: 13, name: "Outro", first: 7, last: 7 }], [13], ["1", "2", "3", "4", "5", "6", "S13"]],
  ])("%s", (_, songs, folded, expected) => {
    expect(describeItems(listItems(rows, songs, new Set(folded)))).toEqual(expected);
  });

  it("hands each memory item its row as given", () => {
    const items = listItems(rows, [intro], new Set());
    const second = items.find((it) => it.tipo === "memoria" && it.fila.index === 2);
    expect(second).toEqual({ tipo: "memoria", fila: rows[1], song: intro });
  });
});

describe("songEnds", () => {
  const ends = (songs: SongView[], folded: number[] = []) =>
    songEnds(listItems(rows, songs, new Set(folded))).map(({ song, last }) => [song.id, last]);

  it.each<[string, SongView[], number[], [number, number | null][]]>([
    ["each song ends at its last memory", [intro, verse], [], [[10, 3], [11, 6]]],
    ["a folded song shows no row under its header", [intro, verse], [10], [[10, null], [11, 6]]],
    ["a song reaching the last memory", [{ id: 13, name: "Outro", first: 6, last: 7 }], [], [[13, 7]]],
    // Songs never overlap as the back end keeps them, but a header never claims another song's rows.
    ["an overlapping song's header stops at the first row of another song", [intro, { id: 12, name: "Overlap", first: 3, last: 4 }], [], [[10, 2], [12, null]]],
  ])("%s", (_, songs, folded, expected) => {
    expect(ends(songs, folded)).toEqual(expected);
  });
});
