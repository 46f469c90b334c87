// The text of a player failure: a media error of the audio element by its code, anything else
// (a refused preview, a failed decode) by the common failure text.
import type { Translate } from "@/lib/api/failures";

const MEDIA_ERROR_KEYS: Record<number, string> = {
  1: "audio.errorAborted",
  2: "audio.errorNetwork",
  3: "audio.errorDecode",
  4: "audio.errorUnsupported",
};

export function mediaErrorText(error: unknown, t: Translate, failureText: (value: unknown) => string): string {
  const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : undefined;
  if (typeof code !== "number") return failureText(error);
  const key = MEDIA_ERROR_KEYS[code] ?? "audio.errorUnknown";
  const raw = (error as { message?: unknown }).message;
  const message = typeof raw === "string" ? raw.trim() : "";
  console.error(`[vandrelico] ${key}: MediaError ${code}${message ? ` (${message})` : ""}`);
  return t(key);
}
