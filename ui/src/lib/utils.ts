import { clsx, type ClassValue } from "clsx";
import { extendTailwindMerge } from "tailwind-merge";

// The theme's own font sizes must not be taken for text colours when classes are merged.
const twMerge = extendTailwindMerge({
  extend: { classGroups: { "font-size": [{ text: ["row", "status"] }] } },
});

/** Joins class values; of two utilities that set the same property the later (the caller's) wins. */
export function mergeClasses(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}

/**
 * Takes a subtree out of the focus order and of every pointer and keyboard input while `on`
 * (React 18 knows no `inert` property, so it goes as an attribute).
 */
export const inertWhen = (on: boolean): object => (on ? { inert: "" } : {});
