// The outline of a 16-bit PCM WAV (what the back end's preview is), read straight from its bytes so
// the waveform is drawn without decoding the whole loop first.

export interface WavOutline {
  /** Per channel, the sample of largest magnitude in each of the buckets, from -1 to 1. */
  peaks: Float32Array[];
  duration: number;
}

/** The outline of a 16-bit PCM WAV, or null for anything else (which is then decoded as usual). */
export function wavOutline(buffer: ArrayBuffer, buckets: number): WavOutline | null {
  const view = new DataView(buffer);
  const tag = (at: number) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
  if (buffer.byteLength < 12 || tag(0) !== "RIFF" || tag(8) !== "WAVE") return null;
  let channels = 0;
  let rate = 0;
  let data: { start: number; size: number } | null = null;
  for (let at = 12; at + 8 <= buffer.byteLength; ) {
    const id = tag(at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt " && size >= 16 && body + 16 <= buffer.byteLength) {
      const format = view.getUint16(body, true);
      const bits = view.getUint16(body + 14, true);
      if (format !== 1 || bits !== 16) return null;
      channels = view.getUint16(body + 2, true);
      rate = view.getUint32(body + 4, true);
    } else if (id === "data") {
      data = { start: body, size: Math.min(size, buffer.byteLength - body) };
      break;
    }
    at = body + size + (size % 2);
  }
  if (!data || channels < 1 || rate < 1) return null;
  const frames = Math.floor(data.size / (2 * channels));
  if (frames < 1) return null;
  const samples = new Int16Array(buffer.slice(data.start, data.start + frames * 2 * channels));
  const count = Math.max(1, Math.min(buckets, frames));
  const peaks = Array.from({ length: channels }, () => new Float32Array(count));
  for (let b = 0; b < count; b++) {
    const from = Math.floor((b * frames) / count);
    const to = Math.floor(((b + 1) * frames) / count);
    for (let c = 0; c < channels; c++) {
      let peak = 0;
      for (let f = from; f < to; f++) {
        const v = samples[f * channels + c];
        if (Math.abs(v) > Math.abs(peak)) peak = v;
      }
      peaks[c][b] = peak / 32768;
    }
  }
  return { peaks, duration: frames / rate };
}
