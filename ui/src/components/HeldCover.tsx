import { useLayoutEffect, useRef } from "react";

/**
 * Keeps the part of the window it is drawn in (its parent, which must be positioned) from taking
 * any input while `on`: a transparent cover over it takes every pointer event, and the focus
 * neither stays in it nor enters it. Not `inert` on the part: adding or removing that attribute
 * makes the engine work out the style of every element under it again, hundreds of milliseconds
 * over the 99 rows of the list, once when a save or a write begins and once when it ends.
 */
export function HeldCover({ on }: { on: boolean }) {
  const cover = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const part = cover.current?.parentElement;
    if (!on || !part) return;
    const release = (target: EventTarget | null) => {
      if (target instanceof HTMLElement && part.contains(target)) target.blur();
    };
    // A field that kept the focus (Control+S pressed in it) lets go, so nothing typed reaches it;
    // Tab or a script moving the focus in meanwhile finds it let go at once.
    release(document.activeElement);
    const onFocusIn = (e: FocusEvent) => release(e.target);
    part.addEventListener("focusin", onFocusIn);
    return () => part.removeEventListener("focusin", onFocusIn);
  }, [on]);

  return on ? <div ref={cover} data-held-cover="true" aria-hidden="true" className="absolute inset-0 z-30" /> : null;
}
