// A failure kept in the state, drawn as one sentence at render time. The failure was logged once
// when it arrived; drawing it again (a language switch, a redraw) must not log it again.
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { failureKey, isCodedFailure, type Translate } from "./failures";

export function failureSentence(value: unknown, t: Translate, hasText: (key: string) => boolean): string {
  if (isCodedFailure(value)) {
    const key = failureKey(value.code);
    return hasText(key) ? t(key) : String(value.detail);
  }
  if (value instanceof Error) return value.message;
  return String(value);
}

export function useFailureSentence(): (value: unknown) => string {
  const { t, i18n } = useTranslation();
  return useCallback((value: unknown) => failureSentence(value, t as Translate, (key) => i18n.exists(key)), [t, i18n]);
}
