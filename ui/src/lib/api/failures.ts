// Turning any failure or rejection into one sentence in the interface language. A failure is kept
// as a value wherever it waits to be shown and made text only when drawn, so a language switch
// redraws it in the new language; it is logged once, by the flow that caught it.
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { isMac } from "@/lib/platform";
import type { CodedFailure, RejectReason, TargetPair, WriteFailure } from "./types";

/** Translates a key with values; the i18next t function fits. */
export type Translate = (key: string, options?: Record<string, unknown>) => string;
/** Whether the tables hold a text for a key. */
export type HasText = (key: string) => boolean;

export function isCodedFailure(value: unknown): value is CodedFailure {
  return typeof value === "object" && value !== null && "code" in value && "detail" in value;
}

/** Failures that mean something went wrong inside the program rather than with the user's files. */
const INTERNAL_CODES = new Set([
  "app.locked",
  "edit.unknownField",
  "edit.missingRole",
  "import.profileWithoutTrack",
  "import.missingField",
  "edit.noSuchMemory",
  "edit.noSuchSong",
  "import.noSuchMemory",
]);

export function failureKey(code: string): string {
  if (INTERNAL_CODES.has(code)) return "error.internal";
  if (code.startsWith("rc0.")) return "error.rc0";
  if (code.endsWith(".noScene")) return "error.noScene";
  if (code === "save.manifest") return "error.save.io";
  const dot = code.indexOf(".");
  const area = dot < 0 ? "" : code.slice(0, dot);
  if (area === "write") return `pedal.error.${code.slice(dot + 1)}`;
  return `error.${code}`;
}

export function logFailure(failure: CodedFailure) {
  console.error(`[vandrelico] ${failure.code}: ${failure.detail}`);
}

/** Logs a caught failure when it is a coded one (page errors and plain refusals are not logged). */
export function logCaught(value: unknown) {
  if (isCodedFailure(value)) logFailure(value);
}

/**
 * The sentence for a failure, without logging it. Outside macOS a failing MIDI system is no
 * refused permission, so its text names no system.
 */
export function failureSentence(value: unknown, t: Translate, hasText: HasText, mac: boolean = isMac()): string {
  if (isCodedFailure(value)) {
    const key = value.code === "link.midi" && !mac ? "error.link.midiSystem" : failureKey(value.code);
    return hasText(key) ? t(key) : String(value.detail);
  }
  if (value instanceof Error) return value.message;
  return String(value);
}

/** The current language's `failureSentence`. */
export function useFailureSentence(): (value: unknown) => string {
  const { t, i18n } = useTranslation();
  return useCallback(
    (value: unknown) => failureSentence(value, t as Translate, (key) => i18n.exists(key)),
    // The language is part of t's identity in react-i18next, so a switch gives a new function.
    [t, i18n],
  );
}

/** Which pairs a list names: only the memory pair, only other pairs, or neither/both (no context). */
export function pairContext(pairs: readonly TargetPair[]): "memory" | "system" | undefined {
  const memory = pairs.some((p) => p === "memory");
  const system = pairs.some((p) => p !== "memory");
  if (memory && !system) return "memory";
  if (system && !memory) return "system";
  return undefined;
}

export function rejectText(reason: RejectReason, t: Translate): string {
  switch (reason.kind) {
    case "notAFolder":
      return t("pedal.rejectNotAFolder");
    case "noDataFolder":
      return t("pedal.rejectNoDataFolder");
    case "missingFiles":
      return t("pedal.rejectMissingFiles", { files: reason.missing.join(", ") });
    case "unreadableFile":
      return t("pedal.rejectUnreadableFile", { file: reason.file });
    case "symlinkInStructure":
      return t("pedal.rejectSymlinkInStructure", { path: reason.path });
  }
}

export function partialWriteText(failure: WriteFailure, t: Translate, hasText: HasText): string {
  if (failure.partial) {
    const context = pairContext(failure.partial.written);
    return t("pedal.errorPartial", context ? { context } : undefined);
  }
  logFailure(failure);
  return failureSentence(failure, t, hasText);
}

export interface PedalFileNotice {
  motivo: "missing" | "unreadable";
  detalle: string;
}

/** The notice about a pedal file that is missing or unreadable, from a reject reason or a failure. */
export function pedalFileNotice(value: RejectReason | CodedFailure | null | undefined): PedalFileNotice | null {
  if (!value) return null;
  if ("kind" in value) {
    if (value.kind === "missingFiles") return { motivo: "missing", detalle: value.missing.join(", ") };
    if (value.kind === "unreadableFile") return { motivo: "unreadable", detalle: `${value.file}: ${value.detail}` };
    return null;
  }
  if (value.code === "write.missingFiles") return { motivo: "missing", detalle: value.detail };
  if (value.code === "write.unreadableFile") return { motivo: "unreadable", detalle: value.detail };
  return null;
}
