// What differs between the systems the window runs on: the modifier named in shortcut hints, and
// whether a failing MIDI system means missing permissions (macOS) or no MIDI system at all.

function platformText(): string {
  if (typeof navigator === "undefined") return "";
  const data = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return `${data?.platform ?? ""} ${navigator.platform ?? ""} ${navigator.userAgent ?? ""}`;
}

export function isMac(text: string = platformText()): boolean {
  return /Mac/i.test(text);
}

/** A shortcut's hint: "⌘Z" on macOS, "Ctrl+Z" elsewhere. */
export function shortcutHint(key: string, mac: boolean = isMac()): string {
  return mac ? `⌘${key.toUpperCase()}` : `Ctrl+${key.toUpperCase()}`;
}

/** The same shortcut for aria-keyshortcuts. */
export function ariaShortcut(key: string, mac: boolean = isMac()): string {
  return `${mac ? "Meta" : "Control"}+${key}`;
}
