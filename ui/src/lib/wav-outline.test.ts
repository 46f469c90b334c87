import { describe, expect, it } from "vitest";
import { outlineFromJson, wavOutline } from "./wav-outline";

/** A WAV of the given format whose data chunk holds `samples` (interleaved), after an extra chunk. */
function wav(samples: number[], { channels = 2, rate = 8, bits = 16, format = 1 } = {}): ArrayBuffer {
  const data = samples.length * 2;
  const buffer = new ArrayBuffer(12 + 24 + 10 + 8 + data);
  const v = new DataView(buffer);
  const put = (at: number, text: string) => [...text].forEach((ch, i) => v.setUint8(at + i, ch.charCodeAt(0)));
  put(0, "RIFF");
  v.setUint32(4, buffer.byteLength - 8, true);
  put(8, "WAVE");
  put(12, "fmt ");
  v.setUint32(16, 16, true);
  v.setUint16(20, format, true);
  v.setUint16(22, channels, true);
  v.setUint32(24, rate, true);
  v.setUint16(34, bits, true);
  put(36, "LIST"); // an odd-sized chunk before the data is skipped with its pad byte
  v.setUint32(40, 1, true);
  put(46, "data");
  v.setUint32(50, data, true);
  samples.forEach((s, i) => v.setInt16(54 + 2 * i, s, true));
  return buffer;
}

describe("wavOutline", () => {
  it("keeps the sample furthest from zero in each span, per channel, and the duration", () => {
    // Frames (left, right): (1000, -2000) (-16384, 5) (3, 3) (32767, -32768)
    const outline = wavOutline(wav([1000, -2000, -16384, 5, 3, 3, 32767, -32768]), 2);
    expect(outline?.duration).toBe(0.5);
    expect([...outline!.peaks[0]]).toEqual([-0.5, 32767 / 32768]);
    expect([...outline!.peaks[1]]).toEqual([-2000 / 32768, -1]);
  });

  it("takes the highest sample on a tie, as the shell does, and reads a view of the bytes", () => {
    const bytes = new Uint8Array(wav([-7, 1, 7, -1], { channels: 1 }));
    const view = new Uint8Array(bytes.length + 3);
    view.set(bytes, 3);
    expect([...wavOutline(view.subarray(3), 1)!.peaks[0]]).toEqual([7 / 32768]);
  });

  it("never makes more buckets than frames", () => {
    expect(wavOutline(wav([1, 2, 3, 4], { channels: 1 }), 100)?.peaks[0]).toHaveLength(4);
  });

  it.each([
    ["24-bit", wav([1, 2], { bits: 24 })],
    ["float", wav([1, 2], { format: 3 })],
    ["no samples", wav([])],
    ["not a WAV", new TextEncoder().encode("RIFX....WAVE").buffer],
  ])("gives nothing for %s, which is then decoded", (_, buffer) => {
    expect(wavOutline(buffer as ArrayBuffer, 10)).toBeNull();
  });
});

describe("outlineFromJson", () => {
  it("reads the shell's outline: samples to -1..1 and the duration from frames and rate", () => {
    const outline = outlineFromJson({ channels: 2, sample_rate: 44100, frames: 88200, peaks: [[16384, -32768], [0, 32767]] });
    expect(outline?.duration).toBe(2);
    expect(outline?.peaks.map((p) => [...p])).toEqual([[0.5, -1], [0, 32767 / 32768]]);
  });

  it.each([
    ["null", null],
    ["a text", "{}"],
    ["no frames", { channels: 1, sample_rate: 8000, frames: 0, peaks: [[]] }],
    ["a channel missing", { channels: 2, sample_rate: 8000, frames: 2, peaks: [[1, 2]] }],
    ["channels of different lengths", { channels: 2, sample_rate: 8000, frames: 2, peaks: [[1, 2], [1]] }],
    ["a peak that is no number", { channels: 1, sample_rate: 8000, frames: 2, peaks: [[1, "2"]] }],
    ["a rate of zero", { channels: 1, sample_rate: 0, frames: 2, peaks: [[1, 2]] }],
    ["a fraction of a frame", { channels: 1, sample_rate: 8000, frames: 1.5, peaks: [[1]] }],
  ])("gives nothing for %s, and the WAV is then read whole", (_, value) => {
    expect(outlineFromJson(value)).toBeNull();
  });
});
