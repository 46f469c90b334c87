import { vi } from "vitest";

/** A controllable prefers-color-scheme for jsdom, which has no matchMedia. */
export function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const state = { dark };
  const query = {
    get matches() {
      return state.dark;
    },
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    set(next: boolean) {
      state.dark = next;
      listeners.forEach((fn) => fn());
    },
    listeners,
  };
}
