import { describe, expect, it } from "vitest";
import { headerShift, scrollAfterFold, scrollToShow, type RowPlace, type SongSpan } from "./stuck-header";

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

// A 400 px high view over a list of 44 px rows, scrolled to 1000; a song's header is 36 px high.
const view = { top: 1000, height: 400 };

describe("scrollToShow", () => {
  it.each<[string, RowPlace, number, number]>([
    ["a loose row wholly in view: no scroll", { top: 1100, bottom: 1144 }, 0, 1000],
    ["a row of a song clear of the header's place: no scroll", { top: 1036, bottom: 1080 }, 36, 1000],
    ["a row of a song under the header drawn at the top: one row up, to just below it", { top: 1000, bottom: 1044 }, 36, 964],
    ["a row of a song partly under the header", { top: 1020, bottom: 1064 }, 36, 984],
    ["a loose row at the top edge: no scroll", { top: 1000, bottom: 1044 }, 0, 1000],
    ["the loose row above the view: one row up", { top: 956, bottom: 1000 }, 0, 956],
    ["the row below the view: one row down, its bottom on the view's", { top: 1400, bottom: 1444 }, 0, 1044],
    // Memory 4 with its bottom on the view's, a song's header and its first memory below it.
    ["into a song's first row past its header: the header and the row, no more", { top: 1436, bottom: 1480 }, 36, 1080],
    // The first memory of a song just below its header, drawn at the top: the loose row above the header.
    ["out of a song past its header: the row above it, no more", { top: 920, bottom: 964 }, 0, 920],
    ["a row partly below the view", { top: 1380, bottom: 1424 }, 36, 1024],
    ["a row far below: at the bottom, not centred", { top: 3000, bottom: 3044 }, 36, 2644],
    ["a row far above: under the header's place, not centred", { top: 100, bottom: 144 }, 36, 64],
  ])("%s", (_, row, covered, top) => {
    expect(scrollToShow(row, view, covered)).toBe(top);
  });

  it("shows a row from its top when the view is too low for the header and the row", () => {
    expect(scrollToShow({ top: 1400, bottom: 1444 }, { top: 1000, height: 60 }, 36)).toBe(1364);
    expect(scrollToShow({ top: 900, bottom: 944 }, { top: 1000, height: 60 }, 36)).toBe(864);
  });

  it("leaves every row whole and clear of the header's place, by at most the distance to it", () => {
    for (let rowTop = 0; rowTop < 2000; rowTop += 11) {
      const row = { top: rowTop, bottom: rowTop + 44 };
      for (const covered of [0, 36]) {
        const top = scrollToShow(row, view, covered);
        expect(row.top - covered).toBeGreaterThanOrEqual(top);
        expect(row.bottom).toBeLessThanOrEqual(top + view.height);
        const needed = Math.max(0, view.top - (row.top - covered), row.bottom - (view.top + view.height));
        expect(Math.abs(top - view.top)).toBe(needed);
      }
    }
  });
});

describe("scrollAfterFold", () => {
  it.each<[string, number, number, number]>([
    ["the header drawn at the top over its song's memory 20: back to its place, at the top", 1800, 1000, 1000],
    ["the header pushed up with its song's last row: back in its place at the top", 1010, 1000, 1000],
    ["the header in its own place at the top: no scroll", 1000, 1000, 1000],
    ["the header in its place lower in the view: no scroll", 1000, 1200, 1000],
  ])("%s", (_, viewTop, headerTop, top) => {
    expect(scrollAfterFold(viewTop, headerTop)).toBe(top);
  });
});
