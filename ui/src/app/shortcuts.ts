// The window's keyboard shortcuts, read from a key press alone. What a shortcut does, and when it
// does nothing (under a dialog, during a write or a save), is the window's business.

export type Shortcut = "undo" | "redo" | "save" | "settings";

export type KeyPress = Pick<KeyboardEvent, "key" | "metaKey" | "ctrlKey" | "altKey" | "shiftKey">;

/**
 * The shortcut a key press stands for: Command or Control with "z" (Shift: redo), "y" or "s", in
 * either case, or with "," and neither Alt nor Shift.
 */
export function shortcutOf(e: KeyPress): Shortcut | null {
  if (!(e.metaKey || e.ctrlKey)) return null;
  if (e.key === ",") return e.altKey || e.shiftKey ? null : "settings";
  switch (e.key.toLowerCase()) {
    case "z":
      return e.shiftKey ? "redo" : "undo";
    case "y":
      return "redo";
    case "s":
      return "save";
    default:
      return null;
  }
}
