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

export interface ListSection {
  key: string;
  items: ListItem[];
}

/**
 * The items cut into table sections: each song's header with its memories, and the runs of
 * memories outside songs. A song's sticky header stays within its own section, so it leaves the
 * top of the list once its last memory has scrolled by.
 */
export function listSections(items: readonly ListItem[]): ListSection[] {
  const sections: ListSection[] = [];
  let current: ListSection | null = null;
  let songId: number | null = null;
  for (const item of items) {
    const itemSong = item.song?.id ?? null;
    if (item.tipo === "cancion") {
      current = { key: `cancion-${item.song.id}`, items: [] };
      sections.push(current);
    } else if (!current || itemSong !== songId) {
      current = { key: `memorias-${item.fila.index}`, items: [] };
      sections.push(current);
    }
    songId = itemSong;
    current.items.push(item);
  }
  return sections;
}
