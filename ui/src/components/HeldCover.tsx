import { useLayoutEffect, useRef } from "react";
import { TABBABLE } from "./ui/dialog-frame";

/**
 * The elements that Tab (or Shift+Tab, `forward` false) can reach outside `part` on that side of
 * it, nearest first.
 */
function beyond(part: HTMLElement, forward: boolean): HTMLElement[] {
  const side = forward ? Node.DOCUMENT_POSITION_FOLLOWING : Node.DOCUMENT_POSITION_PRECEDING;
  const candidates = Array.from(document.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (e) => e.tabIndex >= 0 && !e.matches(":disabled") && (part.compareDocumentPosition(e) & side) !== 0 && !part.contains(e),
  );
  return forward ? candidates : candidates.reverse();
}

/**
 * Keeps the part of the window it is drawn in (its parent, which must be positioned) from taking
 * any input while `on`: a transparent cover over it takes every pointer event, and the focus
 * neither stays in it nor enters it (Tab and Shift+Tab pass over it). Not `inert` on the part:
 * adding or removing that attribute makes the engine work out the style of every element under it
 * again, hundreds of milliseconds over the 99 rows of the list, once when a save or a write begins
 * and once when it ends.
 */
export function HeldCover({ on }: { on: boolean }) {
  const cover = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const part = cover.current?.parentElement;
    if (!on || !part) return;
    // A field that kept the focus (Control+S pressed in it) lets go, so nothing typed reaches it.
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && part.contains(focused)) focused.blur();
    const onFocusIn = (e: FocusEvent) => {
      const target = e.target;
      if (!(target instanceof HTMLElement) || !part.contains(target)) return;
      // Focus coming from after the part came by Shift+Tab; from before it or from nowhere, by Tab.
      const from = e.relatedTarget;
      const back = from instanceof Node && (part.compareDocumentPosition(from) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
      // The first that takes it (one not drawn does not).
      for (const next of beyond(part, !back)) {
        next.focus();
        if (document.activeElement === next) return;
      }
      target.blur();
    };
    part.addEventListener("focusin", onFocusIn);
    return () => part.removeEventListener("focusin", onFocusIn);
  }, [on]);

  return on ? <div ref={cover} data-held-cover="true" aria-hidden="true" className="absolute inset-0 z-30" /> : null;
}
