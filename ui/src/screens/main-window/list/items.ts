import type { MemoryRow, SongView } from "@/lib/api/types";

/** What the list body shows, in order: a song's header or one memory's row. */
export type ListItem = { tipo: "cancion"; song: SongView } | { tipo: "memoria"; fila: MemoryRow; song: SongView | null };

/** The first song whose range holds the memory, or null. */
export function songOf(index: number, songs: readonly SongView[]): SongView | null {
  return songs.find((s) => s.first <= index && index <= s.last) ?? null;
}

/**
 * The display items: each song's header before the row of its first memory, then the memories,
 * leaving out those of a folded song (its header stays).
 */
export function listItems(rows: readonly MemoryRow[], songs: readonly SongView[], folded: ReadonlySet<number>): ListItem[] {
  const items: ListItem[] = [];
  for (const fila of rows) {
    for (const song of songs) if (song.first === fila.index) items.push({ tipo: "cancion", song });
    const song = songOf(fila.index, songs);
    if (song && folded.has(song.id)) continue;
    items.push({ tipo: "memoria", fila, song });
  }
  return items;
}

/**
 * Each song header shown, with the memory number of the last of its song's rows that follow it
 * without a break (null when none does, as in a folded song).
 */
export function songEnds(items: readonly ListItem[]): { song: SongView; last: number | null }[] {
  const ends: { song: SongView; last: number | null }[] = [];
  let open: { song: SongView; last: number | null } | null = null;
  for (const item of items) {
    if (item.tipo === "cancion") {
      open = { song: item.song, last: null };
      ends.push(open);
    } else if (open && item.song === open.song) {
      open.last = item.fila.index;
    } else {
      open = null;
    }
  }
  return ends;
}
