/**
 * Where a song's header and its rows stand, in pixels from the top of the table: the header's own
 * place (`top`, `height`) and the bottom of the song's last row on screen (the header's own bottom
 * when none is, as in a folded song).
 */
export interface SongSpan {
  top: number;
  height: number;
  bottom: number;
}

/**
 * How far a song's header is moved down from its place so that, while any row of its song is at the
 * top of the scrolling area (`viewTop`, same coordinates), it is drawn there: never above its own
 * place, and never so far that its bottom passes its song's last row, so it leaves with that row and
 * covers only its own song.
 */
export function headerShift(span: SongSpan, viewTop: number): number {
  const room = Math.max(0, span.bottom - span.top - span.height);
  return Math.min(Math.max(viewTop - span.top, 0), room);
}
