// Pure rules of the player: key steps and seeking.

/** Arrow-key step: a tenth of the loop, at most a second. */
export const smallStep = (duration: number) => Math.min(1, duration / 10);
/** Page-key step: a quarter of the loop, at most five seconds. */
export const largeStep = (duration: number) => Math.min(5, duration / 4);

export const clampPosition = (t: number, duration: number) => Math.min(Math.max(t, 0), duration);

/** Where a key moves the position, or null when the key is not the player's. */
export function positionForKey(key: string, position: number, duration: number): number | null {
  switch (key) {
    case "ArrowLeft":
    case "ArrowDown":
      return position - smallStep(duration);
    case "ArrowRight":
    case "ArrowUp":
      return position + smallStep(duration);
    case "PageDown":
      return position - largeStep(duration);
    case "PageUp":
      return position + largeStep(duration);
    case "Home":
      return 0;
    case "End":
      return duration;
    default:
      return null;
  }
}

export const toTenth = (seconds: number) => Math.round(seconds * 10) / 10;
