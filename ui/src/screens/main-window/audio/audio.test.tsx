import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import { ThemeProvider, useTheme } from "@/hooks/use-theme";
import type { AudioPreview } from "@/lib/api/commands";
import type { ImportProposal, MemoryRow } from "@/lib/api/types";
import { AudioPlayer } from "./AudioPlayer";
import { AudioSection } from "./AudioSection";
import { FitDialog } from "./FitDialog";
import { mediaErrorText } from "./media-error";
import { largeStep, smallStep } from "./player-rules";
import { SilenceNotice } from "./SilenceNotice";
import type { WaveformColours, WaveformDisplay, WaveformEvent } from "./waveform";
import { importProposal, row as memoryRow } from "@/test/fixtures";

// A stand-in display that records what the player does to it and lets the test fire its events.
class FakeDisplay implements WaveformDisplay {
  handlers = new Map<WaveformEvent, Set<(v?: unknown) => void>>();
  loaded: string[] = [];
  drawnFrom: (number | undefined)[] = [];
  times: number[] = [];
  progressColours: string[] = [];
  destroyed = false;
  duration = 0;
  constructor(public colours: WaveformColours) {}
  on(event: WaveformEvent, handler: (v?: unknown) => void) {
    if (!this.handlers.has(event)) this.handlers.set(event, new Set());
    this.handlers.get(event)!.add(handler);
    return () => this.handlers.get(event)!.delete(handler);
  }
  emit(event: WaveformEvent, value?: unknown) {
    act(() => this.handlers.get(event)?.forEach((h) => h(value)));
  }
  async load(url: string, peaks?: Float32Array[], duration?: number) {
    this.loaded.push(url);
    this.drawnFrom.push(peaks ? duration : undefined);
  }
  getDuration() {
    return this.duration;
  }
  async playPause() {}
  setTime(t: number) {
    this.times.push(t);
  }
  setProgressColor(c: string) {
    this.progressColours.push(c);
  }
  destroy() {
    this.destroyed = true;
  }
}

const mocks = vi.hoisted(() => ({
  displays: [] as unknown[],
  previews: [] as { index: number; resolve: (p: AudioPreview) => void; reject: (e: unknown) => void }[],
}));

vi.mock("./waveform", async (original) => ({
  ...(await original<typeof import("./waveform")>()),
  createWaveform: (_: HTMLElement, colours: WaveformColours) => {
    const d = new FakeDisplay(colours);
    mocks.displays.push(d);
    return d;
  },
}));

vi.mock("@/lib/api/commands", async (original) => ({
  ...(await original<typeof import("@/lib/api/commands")>()),
  getAudioPreview: (index: number) =>
    new Promise<AudioPreview>((resolve, reject) => mocks.previews.push({ index, resolve, reject })),
}));

const displays = () => mocks.displays as FakeDisplay[];
const lastDisplay = () => displays()[displays().length - 1];
let released: string[];

beforeEach(() => {
  mocks.displays.length = 0;
  mocks.previews.length = 0;
  released = [];
  const root = document.documentElement.style;
  root.setProperty("--wave-rest", "#7a828d");
  root.setProperty("--status-loop", "#0e8a1f");
  root.setProperty("--status-warn", "#a37400");
  root.setProperty("--foreground", "#14161a");
});

afterEach(() => {
  document.documentElement.removeAttribute("style");
  vi.restoreAllMocks();
});

/** Answers the i-th preview asked: the shell's URL n, with an outline of 75.36 s unless `outline` is false. */
async function answerPreview(i = mocks.previews.length - 1, outline = true) {
  const url = `app://localhost/__raw/${i + 1}`;
  await act(async () => {
    mocks.previews[i].resolve({
      url,
      outline: outline ? { peaks: [new Float32Array([0.5, -0.25])], duration: 75.36 } : null,
      release: () => void released.push(url),
    });
  });
}

function ready(display: FakeDisplay, duration: number) {
  display.duration = duration;
  display.emit("ready");
}

const player = () => document.querySelector("[data-reproductor]") as HTMLElement;
const wave = () => screen.getByRole("slider", { name: "Playback position" });

describe("mediaErrorText", () => {
  const t = (key: string) => `text of ${key}`;
  const failureText = (v: unknown) => `failure ${JSON.stringify(v)}`;

  it.each([
    [1, "audio.errorAborted"],
    [2, "audio.errorNetwork"],
    [3, "audio.errorDecode"],
    [4, "audio.errorUnsupported"],
    [0, "audio.errorUnknown"],
    [9, "audio.errorUnknown"],
  ])("code %i reads %s and logs one line", (code, key) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(mediaErrorText({ code, message: "" }, t, failureText)).toBe(`text of ${key}`);
    expect(log.mock.calls).toEqual([[`[vandrelico] ${key}: MediaError ${code}`]]);
  });

  it("adds a message that is not blank, trimmed, in parentheses", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    mediaErrorText({ code: 3, message: "  PIPELINE_ERROR_DECODE  " }, t, failureText);
    mediaErrorText({ code: 4, message: "   " }, t, failureText);
    expect(log.mock.calls).toEqual([
      ["[vandrelico] audio.errorDecode: MediaError 3 (PIPELINE_ERROR_DECODE)"],
      ["[vandrelico] audio.errorUnsupported: MediaError 4"],
    ]);
  });

  it("passes anything without a numeric code to the failure text", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const coded = { code: "preview.noAudio", detail: "sin audio" };
    expect(mediaErrorText(coded, t, failureText)).toBe(`failure ${JSON.stringify(coded)}`);
    expect(mediaErrorText(new Error("boom"), t, failureText)).toBe('failure {}');
    expect(log).not.toHaveBeenCalled();
  });
});

describe("player steps", () => {
  it.each([
    [3, 0.3, 0.75],
    [60, 1, 5],
  ])("a %i s loop steps %s s and %s s", (d, small, large) => {
    expect(smallStep(d)).toBeCloseTo(small);
    expect(largeStep(d)).toBeCloseTo(large);
  });
});

describe("AudioPlayer", () => {
  function Host({ initial = 3 }: { initial?: number }) {
    const [index, setIndex] = useState(initial);
    const [review, setReview] = useState(false);
    const [version, setVersion] = useState(0);
    const { setMode } = useTheme();
    return (
      <>
        <button onClick={() => setIndex((i) => i + 1)}>next</button>
        <button onClick={() => setReview((r) => !r)}>review</button>
        <button onClick={() => setVersion((v) => v + 1)}>version</button>
        <button onClick={() => setMode("light")}>light</button>
        <AudioPlayer index={index} porRevisar={review} versionAudio={version} />
      </>
    );
  }
  const renderHost = () =>
    render(
      <ThemeProvider>
        <Host />
      </ThemeProvider>,
    );

  it("loads the preview into the display, then plays and follows the position", async () => {
    renderHost();
    expect(screen.getByText("Loading audio…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Play" })).toBeDisabled();
    expect(wave()).toHaveAttribute("tabindex", "-1");
    expect(mocks.previews.map((p) => p.index)).toEqual([3]);
    await answerPreview();
    const display = lastDisplay();
    expect(display.loaded).toEqual(["app://localhost/__raw/1"]);
    expect(display.drawnFrom).toEqual([75.36]);
    expect(display.colours).toEqual({ wave: "#7a828d", progress: "#0e8a1f", cursor: "#14161a" });
    ready(display, 75.36);
    expect(screen.queryByText("Loading audio…")).not.toBeInTheDocument();
    expect(document.querySelector("[data-tiempo]")).toHaveTextContent("1:15.4");
    display.emit("play");
    expect(screen.getByRole("button", { name: "Pause" })).toHaveAttribute("data-sonando", "true");
    display.emit("timeupdate", 12.3456);
    expect(player()).toHaveAttribute("data-posicion", "12.346");
    expect(wave()).toHaveAttribute("aria-valuenow", "12.3");
    expect(wave()).toHaveAttribute("aria-valuetext", "0:12.3 of 1:15.4");
    display.emit("finish");
    expect(screen.getByRole("button", { name: "Play" })).toHaveAttribute("data-sonando", "false");
  });

  it("moves with the keys once ready, clamped to the loop", async () => {
    renderHost();
    await answerPreview();
    const display = lastDisplay();
    fireEvent.keyDown(wave(), { key: "End" });
    expect(display.times).toEqual([]); // not ready: nothing moves
    ready(display, 3);
    fireEvent.keyDown(wave(), { key: "ArrowRight" });
    fireEvent.keyDown(wave(), { key: "PageUp" });
    expect(display.times[0]).toBeCloseTo(0.3);
    expect(display.times[1]).toBeCloseTo(1.05);
    fireEvent.keyDown(wave(), { key: "End" });
    fireEvent.keyDown(wave(), { key: "PageUp" });
    fireEvent.keyDown(wave(), { key: "Home" });
    fireEvent.keyDown(wave(), { key: "ArrowDown" });
    expect(display.times.slice(2)).toEqual([3, 3, 0, 0]);
    const other = fireEvent.keyDown(wave(), { key: "a" });
    expect(other).toBe(true); // left alone
  });

  it("rebuilds for another memory: the old display is destroyed, its preview released and its late news ignored", async () => {
    renderHost();
    await answerPreview();
    const first = lastDisplay();
    await userEvent.click(screen.getByRole("button", { name: "next" }));
    expect(first.destroyed).toBe(true);
    expect(released).toEqual(["app://localhost/__raw/1"]);
    first.emit("ready");
    first.emit("play");
    expect(screen.getByText("Loading audio…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Play" })).toBeDisabled();
    expect(mocks.previews.map((p) => p.index)).toEqual([3, 4]);
  });

  it("releases a preview that arrives after the rebuild without loading it", async () => {
    renderHost();
    await userEvent.click(screen.getByRole("button", { name: "version" }));
    await answerPreview(0); // the first player's fetch, late
    expect(released).toEqual(["app://localhost/__raw/1"]);
    expect(displays()[0].loaded).toEqual([]);
    await answerPreview(1);
    expect(displays()[1].loaded).toEqual(["app://localhost/__raw/2"]);
    expect(released).toEqual(["app://localhost/__raw/1"]);
  });

  it("lets the display decode a preview that has no outline", async () => {
    renderHost();
    await answerPreview(0, false);
    expect(lastDisplay().loaded).toEqual(["app://localhost/__raw/1"]);
    expect(lastDisplay().drawnFrom).toEqual([undefined]);
  });

  it("shows a refused preview's text and keeps Play disabled", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderHost();
    await act(async () => mocks.previews[0].reject({ code: "preview.noAudio", detail: "la memoria 3 no tiene audio" }));
    expect(screen.getByRole("alert")).toHaveTextContent("This memory has no loop.");
    expect(screen.queryByText("Loading audio…")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Play" })).toBeDisabled();
  });

  it("recolours the played part when the review flag changes, and rebuilds on a theme change", async () => {
    renderHost();
    await answerPreview();
    const display = lastDisplay();
    await userEvent.click(screen.getByRole("button", { name: "review" }));
    expect(display.destroyed).toBe(false);
    expect(display.progressColours.at(-1)).toBe("#a37400");
    expect(wave()).toHaveAttribute("data-onda-progreso", "#a37400");
    await userEvent.click(screen.getByRole("button", { name: "light" }));
    expect(display.destroyed).toBe(true);
    expect(lastDisplay().colours.progress).toBe("#a37400");
  });

  it("rebuilds when the language changes", async () => {
    renderHost();
    await answerPreview();
    await act(async () => {
      await i18n.changeLanguage("fr");
    });
    expect(displays()[0].destroyed).toBe(true);
    expect(displays()).toHaveLength(2);
  });

  it("writes a media error's text under the player", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderHost();
    await answerPreview();
    lastDisplay().emit("error", { code: 4, message: "" });
    expect(screen.getByRole("alert")).toHaveTextContent("This system cannot play this audio");
  });
});

// A proposal with no anchor, its best candidate first, no silence, and a drift with many digits.
const proposal = (over: Partial<ImportProposal> = {}): ImportProposal =>
  importProposal({
    anchor_source: null,
    current_drift: 0.123456,
    candidates: [
      { measures: 4, tempo_tenths: 1200, drift: 0 },
      { measures: 2, tempo_tenths: 600, drift: 0 },
    ],
    best: 0,
    silence: { leading: false, trailing: false },
    ...over,
  });

describe("FitDialog", () => {
  it("offers the best candidate and remembers when ticked", async () => {
    const onAjustar = vi.fn();
    render(<FitDialog proposal={proposal({ best: 1, anchor_source: "filename" })} vueltaAPreguntar={false} onAjustar={onAjustar} onDejarComoEsta={vi.fn()} />);
    expect(screen.getByRole("dialog", { name: "The audio does not fit the memory’s tempo" })).toBeInTheDocument();
    expect(document.querySelector('[data-encaje-ancla="filename"]')).toHaveTextContent("The tempo came from the file name.");
    expect(document.querySelector("[data-encaje-desfase]")).toHaveAttribute("data-encaje-desfase", "0.12346");
    expect(document.querySelector("[data-encaje-vuelve-a-preguntar]")).toBeNull();
    await userEvent.click(screen.getByRole("checkbox", { name: "Apply this decision to the following audio files" }));
    await userEvent.click(screen.getByRole("button", { name: "Fit the tempo" }));
    expect(onAjustar).toHaveBeenCalledWith(2, 600, true);
  });

  it.each([null, 5])("without a best candidate (best %s) it cannot fit, and Leave as is remembers", async (best) => {
    const onDejarComoEsta = vi.fn();
    render(<FitDialog proposal={proposal({ best, current_drift: null })} vueltaAPreguntar onAjustar={vi.fn()} onDejarComoEsta={onDejarComoEsta} />);
    expect(screen.getByText(/does not fit any tempo the pedal supports/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Fit the tempo" })).toBeDisabled();
    const warning = document.querySelector("[data-encaje-vuelve-a-preguntar]");
    expect(warning).toHaveAttribute("data-encaje-vuelve-a-preguntar", "true");
    expect(warning).not.toHaveAttribute("data-encaje-desfase");
    await userEvent.click(screen.getByRole("checkbox"));
    await userEvent.click(screen.getByRole("button", { name: "Leave as is" }));
    expect(onDejarComoEsta).toHaveBeenCalledWith(true);
  });

  it("Escape leaves the memory as it is without remembering", async () => {
    const onDejarComoEsta = vi.fn();
    render(<FitDialog proposal={proposal()} vueltaAPreguntar={false} onAjustar={vi.fn()} onDejarComoEsta={onDejarComoEsta} />);
    await userEvent.click(screen.getByRole("checkbox"));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(onDejarComoEsta).toHaveBeenCalledWith(false);
  });
});

describe("SilenceNotice", () => {
  it.each([
    [true, true, "ambos", "The first and last 200 ms"],
    [true, false, "inicio", "The first 200 ms"],
    [false, true, "final", "The last 200 ms"],
  ])("leading %s, trailing %s → %s", (leading, trailing, marker, start) => {
    render(<SilenceNotice silence={{ leading, trailing }} />);
    expect(screen.getByRole("status")).toHaveAttribute("data-aviso-silencio", marker);
    expect(screen.getByRole("status")).toHaveTextContent(new RegExp(`^${start}`));
  });

  it("says nothing about a loop without silence", () => {
    const { container } = render(<SilenceNotice silence={{ leading: false, trailing: false }} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("AudioSection", () => {
  const row = (over: Partial<MemoryRow> = {}) => memoryRow(12, { name: "", ...over });
  const props = { onImport: vi.fn(), onExport: vi.fn(), exportadoEn: null, silencio: null, versionAudio: 0 };

  it("offers an import for an empty memory and nothing to play", async () => {
    const onImport = vi.fn();
    render(<AudioSection {...props} row={row()} onImport={onImport} />);
    expect(screen.getByRole("region", { name: "Audio" })).toHaveAttribute("data-audio-panel", "true");
    expect(document.querySelector("[data-audio-estado]")).toHaveAttribute("data-audio-estado", "vacia");
    expect(document.querySelector("[data-reproductor]")).toBeNull();
    expect(screen.queryByRole("button", { name: /Export/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Import WAV" }));
    expect(onImport).toHaveBeenCalledWith(12);
  });

  it("plays, replaces and exports a memory with a loop, and shows where it went", async () => {
    const onExport = vi.fn();
    render(
      <ThemeProvider>
        <AudioSection {...props} row={row({ has_audio: true })} onExport={onExport} exportadoEn="/home/ana/012.wav" silencio={{ leading: true, trailing: false }} />
      </ThemeProvider>,
    );
    expect(document.querySelector("[data-audio-estado]")).toHaveAttribute("data-audio-estado", "con-loop");
    expect(document.querySelector("[data-reproductor]")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Replace WAV" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Export WAV" }));
    expect(onExport).toHaveBeenCalledWith(12);
    expect(document.querySelector("[data-exportado]")).toHaveTextContent("Exported to /home/ana/012.wav");
    expect(document.querySelector("[data-aviso-silencio]")).toHaveAttribute("data-aviso-silencio", "inicio");
  });
});
