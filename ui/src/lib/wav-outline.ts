// The outline of a preview, which draws its waveform without decoding the whole loop: the one that
// the shell drew from the preview's 16-bit samples, or one read here from WAV bytes in hand. Both
// keep, per channel and span of frames, the sample that reaches furthest from zero (the highest on
// a tie).

export interface WavOutline {
  /** Per channel, one peak per span of frames, from -1 to 1. */
  peaks: Float32Array[];
  duration: number;
}

/** The outline of a 16-bit PCM WAV, or null for anything else (which is then decoded as usual). */
export function wavOutline(bytes: ArrayBuffer | Uint8Array, buckets: number): WavOutline | null {
  const view = bytes instanceof Uint8Array ? new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new DataView(bytes);
  const length = view.byteLength;
  const tag = (at: number) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
  if (length < 12 || tag(0) !== "RIFF" || tag(8) !== "WAVE") return null;
  let channels = 0;
  let rate = 0;
  let data: { start: number; size: number } | null = null;
  for (let at = 12; at + 8 <= length; ) {
    const id = tag(at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt " && size >= 16 && body + 16 <= length) {
      const format = view.getUint16(body, true);
      const bits = view.getUint16(body + 14, true);
      if (format !== 1 || bits !== 16) return null;
      channels = view.getUint16(body + 2, true);
      rate = view.getUint32(body + 4, true);
    } else if (id === "data") {
      data = { start: body, size: Math.min(size, length - body) };
      break;
    }
    at = body + size + (size % 2);
  }
  if (!data || channels < 1 || rate < 1) return null;
  const frames = Math.floor(data.size / (2 * channels));
  if (frames < 1) return null;
  const count = Math.max(1, Math.min(buckets, frames));
  const peaks = Array.from({ length: channels }, () => new Float32Array(count));
  for (let b = 0; b < count; b++) {
    const from = Math.floor((b * frames) / count);
    const to = Math.floor(((b + 1) * frames) / count);
    for (let c = 0; c < channels; c++) {
      let highest = 0;
      let lowest = 0;
      for (let f = from, at = data.start + 2 * (from * channels + c); f < to; f++, at += 2 * channels) {
        const v = view.getInt16(at, true);
        if (v > highest) highest = v;
        else if (v < lowest) lowest = v;
      }
      peaks[c][b] = (highest >= -lowest ? highest : lowest) / 32768;
    }
  }
  return { peaks, duration: frames / rate };
}

/**
 * The shell's outline of a preview, from its JSON form ({"channels", "sample_rate", "frames",
 * "peaks": one list of 16-bit samples per channel}), or null when the value is not one or holds
 * no frames (the WAV is then read and decoded as usual).
 */
export function outlineFromJson(value: unknown): WavOutline | null {
  if (typeof value !== "object" || value === null) return null;
  const { channels, sample_rate: rate, frames, peaks } = value as Record<string, unknown>;
  const whole = (n: unknown): n is number => typeof n === "number" && Number.isInteger(n) && n > 0;
  if (!whole(channels) || !whole(rate) || !whole(frames) || !Array.isArray(peaks) || peaks.length !== channels) return null;
  const count = (peaks[0] as unknown[] | undefined)?.length ?? 0;
  const lists = peaks as unknown[];
  if (count < 1 || !lists.every((p) => Array.isArray(p) && p.length === count && p.every((v) => typeof v === "number"))) return null;
  return { peaks: (lists as number[][]).map((p) => Float32Array.from(p, (v) => v / 32768)), duration: frames / rate };
}
