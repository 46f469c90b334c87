// Which of the detail panel's section groups are open. The set belongs to the page, not to a panel:
// it starts empty and keeps its contents across memories, panel closes and scenes until a reload.
import { useCallback, useSyncExternalStore } from "react";

const open = new Set<string>();
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const openSections = {
  has: (name: string): boolean => open.has(name),
  set(name: string, abierto: boolean): void {
    if (open.has(name) === abierto) return;
    if (abierto) open.add(name);
    else open.delete(name);
    listeners.forEach((l) => l());
  },
  /** Empties the set as a page load does (tests start from a fresh page this way). */
  clear(): void {
    open.clear();
    listeners.forEach((l) => l());
  },
};

/** The open state of one section and its setter. */
export function useOpenSection(name: string): [boolean, (abierto: boolean) => void] {
  const abierto = useSyncExternalStore(subscribe, () => open.has(name));
  const set = useCallback((next: boolean) => openSections.set(name, next), [name]);
  return [abierto, set];
}
