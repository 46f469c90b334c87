// The waveform display behind the player, reduced to the operations the player uses so that a
// test can stand in for it.
import WaveSurfer from "wavesurfer.js";

export interface WaveformColours {
  wave: string;
  progress: string;
  cursor: string;
}

export type WaveformEvent = "ready" | "play" | "timeupdate" | "pause" | "finish" | "error";

export interface WaveformDisplay {
  /** Subscribes; "timeupdate" passes the position in seconds, "error" the error. Returns the unsubscribe. */
  on(event: WaveformEvent, handler: (value?: unknown) => void): () => void;
  /** Loads the audio at `url`; with an outline and its duration it is drawn from those at once, without decoding. */
  load(url: string, peaks?: Float32Array[], duration?: number): Promise<void>;
  getDuration(): number;
  playPause(): Promise<void>;
  setTime(seconds: number): void;
  setProgressColor(colour: string): void;
  destroy(): void;
}

/** The look every waveform shares. */
export const WAVEFORM_LOOK = { height: 40, barWidth: 2, barGap: 3, barRadius: 1, cursorWidth: 2, normalize: true } as const;

export function createWaveform(container: HTMLElement, colours: WaveformColours): WaveformDisplay {
  const ws = WaveSurfer.create({
    container,
    ...WAVEFORM_LOOK,
    waveColor: colours.wave,
    progressColor: colours.progress,
    cursorColor: colours.cursor,
  });
  return {
    on: (event, handler) => ws.on(event, handler as never),
    load: (url, peaks, duration) => ws.load(url, peaks, duration),
    getDuration: () => ws.getDuration(),
    playPause: () => ws.playPause(),
    setTime: (seconds) => ws.setTime(seconds),
    setProgressColor: (colour) => ws.setOptions({ progressColor: colour }),
    destroy: () => ws.destroy(),
  };
}
