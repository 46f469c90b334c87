import { memo } from "react";
import { mergeClasses } from "@/lib/utils";

// A sign that a memory holds a loop, the same for every memory: not a picture of its audio.
const HEIGHTS = [6, 10, 14, 8, 16, 12, 18, 10, 14, 20, 12, 8, 16, 10, 14, 6, 12, 8, 10, 6];

/** `color` is a text colour class (the bars are drawn in the current text colour). */
export const MiniWave = memo(function MiniWave({ color }: { color: string }) {
  return (
    <svg
      width={59}
      height={20}
      viewBox="0 0 59 20"
      aria-hidden="true"
      data-mini-onda="true"
      className={mergeClasses("shrink-0", color)}
    >
      {HEIGHTS.map((h, i) => (
        <rect key={i} x={3 * i} y={(20 - h) / 2} width={2} height={h} rx={1} fill="currentColor" />
      ))}
    </svg>
  );
});
