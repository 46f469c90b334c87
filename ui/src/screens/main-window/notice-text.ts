// A banner's value as one sentence in the current language, made when drawn.
import { failureKey, isCodedFailure, rejectText, type HasText, type Translate } from "@/lib/api/failures";
import type { Notice } from "@/flows/window/reducer";
import { isMac } from "@/lib/platform";

/**
 * The text of a failure, without logging it again (the flow that caught it logged it). Outside
 * macOS a failing MIDI system is no refused permission, so its text names no system.
 */
export function failureSentence(failure: unknown, t: Translate, hasText: HasText, mac: boolean = isMac()): string {
  if (isCodedFailure(failure)) {
    const key = failure.code === "link.midi" && !mac ? "error.link.midiSystem" : failureKey(failure.code);
    return hasText(key) ? t(key) : String(failure.detail);
  }
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

export function noticeText(notice: Notice, t: Translate, hasText: HasText): string {
  switch (notice.kind) {
    case "failure":
      return failureSentence(notice.failure, t, hasText);
    case "text":
      return t(notice.key, notice.values);
    case "reject":
      return notice.reason ? rejectText(notice.reason, t) : t("pedal.rejectNotAFolder");
  }
}
