import { describe, expect, it } from "vitest";
import { headerShift, type SongSpan } from "./stuck-header";

// A song whose 36 px header stands at 100, over three 44 px rows: its last row ends at 268.
const song: SongSpan = { top: 100, height: 36, bottom: 268 };
const folded: SongSpan = { top: 100, height: 36, bottom: 136 };

describe("headerShift", () => {
  it.each<[string, SongSpan, number, number]>([
    ["the song lies wholly below the top: the header stays in its place", song, 0, 0],
    ["the header's own top at the top of the area", song, 100, 0],
    ["the first row at the top: the header stands over it", song, 136, 36],
    ["a row in the middle at the top", song, 190.5, 90.5],
    ["the last row's top 10 px under the header's height: the header's bottom on the last row's", song, 232, 132],
    ["the last row half gone: the header leaves with it", song, 250, 132],
    ["the song wholly above the top: the header stays on its last row", song, 900, 132],
    ["a folded song never moves", folded, 120, 0],
    ["a folded song scrolled far past", folded, 900, 0],
    ["a song whose last row is not measured below its header", { top: 100, height: 36, bottom: 90 }, 120, 0],
  ])("%s", (_, span, viewTop, shift) => {
    expect(headerShift(span, viewTop)).toBe(shift);
  });

  it("keeps the header's bottom at or above its song's last row's bottom at every scroll", () => {
    for (let viewTop = 0; viewTop < 400; viewTop += 0.5) {
      const shift = headerShift(song, viewTop);
      expect(song.top + shift + song.height).toBeLessThanOrEqual(song.bottom);
      // While any of the song's rows is under the top, the header is drawn at the top.
      if (viewTop >= song.top && viewTop <= song.bottom - song.height) expect(song.top + shift).toBe(viewTop);
    }
  });
});
