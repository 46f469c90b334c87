import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Pause, Play } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { NoticeBox } from "@/components/ui/notice-box";
import { useTheme } from "@/hooks/use-theme";
import { getAudioPreview, type AudioPreview } from "@/lib/api/commands";
import { logCaught, useFailureSentence, type Translate } from "@/lib/api/failures";
import { formatDuration } from "@/lib/format";
import { mediaErrorText } from "./media-error";
import { clampPosition, positionForKey, toTenth } from "./player-rules";
import { createWaveform, type WaveformDisplay } from "./waveform";

export interface AudioPlayerProps {
  index: number;
  porRevisar?: boolean;
  versionAudio?: number;
}

interface PlayerState {
  ready: boolean;
  playing: boolean;
  error: string | null;
  wave: string;
  progress: string;
  position: number;
  duration: number;
}

const rootVar = (name: string) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
const progressColour = (needsReview: boolean) => rootVar(needsReview ? "--status-warn" : "--status-loop");

/**
 * Plays a memory's loop over its waveform. Rebuilt from scratch for another memory, theme, language
 * or audio version; a rebuilt player ignores everything the old display and fetch still report.
 */
export function AudioPlayer({ index, porRevisar = false, versionAudio = 0 }: AudioPlayerProps) {
  const { t, i18n } = useTranslation();
  const sentence = useFailureSentence();
  // A refused preview is logged once, when it arrives; the player keeps its text.
  const failureText = (e: unknown) => {
    logCaught(e);
    return sentence(e);
  };
  const { resolvedMode } = useTheme();
  const language = i18n.resolvedLanguage ?? i18n.language;
  const waveRef = useRef<HTMLDivElement>(null);
  const displayRef = useRef<WaveformDisplay | null>(null);
  const [state, setState] = useState<PlayerState>({
    ready: false,
    playing: false,
    error: null,
    wave: "",
    progress: "",
    position: 0,
    duration: 0,
  });
  // Read when the player is built and when an error arrives, without being reasons to rebuild.
  const needsReview = useRef(porRevisar);
  needsReview.current = porRevisar;
  const errorText = useRef((e: unknown) => mediaErrorText(e, t as Translate, failureText));
  errorText.current = (e: unknown) => mediaErrorText(e, t as Translate, failureText);

  useEffect(() => {
    const container = waveRef.current;
    if (!container) return;
    let alive = true;
    let preview: AudioPreview | null = null;
    const wave = rootVar("--wave-rest");
    const progress = progressColour(needsReview.current);
    setState({ ready: false, playing: false, error: null, wave, progress, position: 0, duration: 0 });
    const display = createWaveform(container, { wave, progress, cursor: rootVar("--foreground") });
    displayRef.current = display;
    const update = (change: (s: PlayerState) => PlayerState) => {
      if (alive) setState(change);
    };
    const fail = (error: unknown) => update((s) => ({ ...s, error: errorText.current(error) }));
    const unsubscribe = [
      display.on("ready", () => update((s) => ({ ...s, ready: true, duration: display.getDuration() }))),
      display.on("play", () => update((s) => ({ ...s, playing: true }))),
      display.on("timeupdate", (value) => update((s) => ({ ...s, position: typeof value === "number" ? value : s.position }))),
      display.on("pause", () => update((s) => ({ ...s, playing: false }))),
      display.on("finish", () => update((s) => ({ ...s, playing: false }))),
      display.on("error", fail),
    ];
    getAudioPreview(index)
      .then((p) => {
        if (!alive) return p.release();
        preview = p;
        // With an outline the waveform is drawn at once from it, while the audio element streams
        // the loop; without one the display decodes the WAV first.
        return p.outline ? display.load(p.url, p.outline.peaks, p.outline.duration) : display.load(p.url);
      })
      .catch(fail);
    return () => {
      alive = false;
      unsubscribe.forEach((off) => off());
      displayRef.current = null;
      display.destroy();
      preview?.release();
    };
  }, [index, resolvedMode, language, versionAudio]);

  // The played part's colour follows the review flag on the live display.
  useEffect(() => {
    const display = displayRef.current;
    if (!display) return;
    const progress = progressColour(porRevisar);
    display.setProgressColor(progress);
    setState((s) => (s.progress === progress ? s : { ...s, progress }));
  }, [porRevisar]);

  const seek = (seconds: number) => {
    const display = displayRef.current;
    if (!display || !state.ready) return;
    const at = clampPosition(seconds, state.duration);
    display.setTime(at);
    setState((s) => ({ ...s, position: at }));
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = positionForKey(e.key, state.position, state.duration);
    if (target === null) return;
    e.preventDefault();
    seek(target);
  };

  const toggle = () => {
    const display = displayRef.current;
    if (!display || !state.ready) return;
    display.playPause().catch((error: unknown) => setState((s) => ({ ...s, error: errorText.current(error) })));
  };

  const time = formatDuration(state.position, language, "");
  const total = formatDuration(state.duration, language, "");
  return (
    <div data-reproductor="true" data-posicion={state.position.toFixed(3)} className="flex flex-col gap-2 rounded-lg bg-elevated p-3">
      <div className="flex items-center gap-3">
        <Button
          variant="action"
          size="icon"
          className="shrink-0 rounded-full"
          data-reproducir="true"
          data-sonando={state.playing ? "true" : "false"}
          disabled={!state.ready}
          aria-label={state.playing ? t("audio.pause") : t("audio.play")}
          onClick={toggle}
        >
          {state.playing ? <Pause /> : <Play />}
        </Button>
        <div
          ref={waveRef}
          data-onda="true"
          data-onda-color={state.wave}
          data-onda-progreso={state.progress}
          role="slider"
          tabIndex={state.ready ? 0 : -1}
          aria-label={t("audio.seek")}
          aria-disabled={!state.ready}
          aria-valuemin={0}
          aria-valuemax={toTenth(state.duration)}
          aria-valuenow={toTenth(state.position)}
          aria-valuetext={t("audio.position", { time, total })}
          onKeyDown={onKeyDown}
          className="h-10 min-w-0 flex-1 cursor-pointer rounded-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background"
        />
        <span data-tiempo="true" className="shrink-0 font-mono text-xs tabular-nums text-muted-foreground">
          {total}
        </span>
      </div>
      {/* The line keeps its place once the loop is ready, so nothing below the player moves under
          the pointer when loading ends. */}
      {!state.error && <p className="min-h-4 text-xs text-muted-foreground">{state.ready ? null : t("audio.loading")}</p>}
      {state.error && (
        <NoticeBox variante="error" role="alert" data-reproductor-error="true">
          {state.error}
        </NoticeBox>
      )}
    </div>
  );
}
