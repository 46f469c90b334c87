// Pair lists and memory lists as the pedal dialogs and notices put them into words.
import type { TargetPair } from "@/lib/api/types";

export { pairContext } from "@/lib/api/failures";

export type PairScope = "both" | "memory" | "system";

/** Which pairs a list names, as the translation context of the write summary; nothing when empty. */
export function pairScope(pairs: readonly TargetPair[]): PairScope | undefined {
  const memory = pairs.some((p) => p === "memory");
  const other = pairs.some((p) => p !== "memory");
  if (memory && other) return "both";
  if (memory) return "memory";
  if (other) return "system";
  return undefined;
}

/** "3, 7 and 12": every number but the last joined by ", ", then the translated "and". */
export function joinWithAnd(numbers: readonly number[], and: string): string {
  const texts = numbers.map((n) => String(n));
  if (texts.length < 2) return texts.join("");
  return `${texts.slice(0, -1).join(", ")}${and}${texts[texts.length - 1]}`;
}
