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

/** The scrolling area's offset (`top`) and visible height, and a row's place, in its content's pixels. */
export interface View {
  top: number;
  height: number;
}
export interface RowPlace {
  top: number;
  bottom: number;
}

/**
 * The scroll offset that shows a row taking the focus whole, by the least movement: its top no higher
 * than the top of the area plus what a song header drawn there covers (`covered`, the header's height
 * for a row of a song, 0 otherwise), its bottom no lower than the area's bottom. A row that cannot
 * fit is shown from its top. The engine's own focus scroll centres a row that was wholly out of view,
 * which jumps by half the view when a song's header lies between the rows.
 */
export function scrollToShow(row: RowPlace, view: View, covered: number): number {
  const highest = row.top - covered;
  if (highest < view.top) return highest;
  if (row.bottom > view.top + view.height) return Math.min(row.bottom - view.height, highest);
  return view.top;
}

/**
 * The scroll offset after a song is folded from its header: a header drawn at the top while its own
 * place was above it comes back to the top in its place, over what follows the folded song, rather
 * than the offset staying where the song's rows were and showing a later part of the list.
 */
export function scrollAfterFold(viewTop: number, headerTop: number): number {
  return Math.min(viewTop, headerTop);
}
